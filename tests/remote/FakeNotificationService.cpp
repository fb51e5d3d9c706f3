// SPDX-License-Identifier: GPL-3.0-or-later
// A desktop notification service for the tests' private bus: it takes the name
// org.freedesktop.Notifications, answers Notify as a real service does, and writes one line per
// call to the file given as its argument:
//   id <TAB> replaces_id <TAB> urgency <TAB> app_name <TAB> app_icon <TAB> summary <TAB> body
// (urgency -1 without the hint), and for CloseNotification:
//   close <TAB> id
// It prints "ready" once it holds the name, and runs until SIGTERM.
// A second argument makes it a faulty service: "error" answers every call with an error, "silent"
// never answers; the calls are still written.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace {

class TFakeNotifications : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    TFakeNotifications(const QString& path, const QString& fault) : log(path), fault(fault) {}
    bool Open() { return log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered); }

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& /*actions*/, const QVariantMap& hints,
                int /*expireTimeout*/) {
        // A replaced notification keeps its id, as a desktop notification server does.
        const uint id = replacesId != 0 ? replacesId : ++lastId;
        const QVariant urgency = hints.value(QStringLiteral("urgency"));
        const QStringList fields = {QString::number(id),
                                    QString::number(replacesId),
                                    QString::number(urgency.isValid() ? urgency.toInt() : -1),
                                    appName,
                                    appIcon,
                                    summary,
                                    body};
        log.write((fields.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
        if (fault == QLatin1String("error")) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("refused"));
        } else if (fault == QLatin1String("silent")) {
            setDelayedReply(true); // and the reply never comes
        }
        return id;
    }
    void CloseNotification(uint id) {
        log.write(QStringLiteral("close\t%1\n").arg(id).toUtf8());
        if (fault == QLatin1String("error")) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("refused"));
        }
    }
    QStringList GetCapabilities() const { return {QStringLiteral("body"), QStringLiteral("body-markup")}; }

private:
    QFile log;
    QString fault;
    uint lastId = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s LOG-FILE [error|silent]\n", argv[0]);
        return 2;
    }
    TFakeNotifications service(QString::fromLocal8Bit(argv[1]),
                               argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!service.Open() ||
        !bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "cannot serve org.freedesktop.Notifications\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "FakeNotificationService.moc"
