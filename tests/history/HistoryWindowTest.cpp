// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryWindow.h"
#include "history/History.h"

#include "history/HistoryFakes.h"
#include "tests/support/ServiceFakes.h"
#include "tests/support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>

namespace kovarin::historytest {
namespace {

using test::TFakeMessageSink;
using test::TTempDir;

// The history as the main window uses it, over a model the test fills and a clock it moves.
class HistoryWindowTest : public ::testing::Test {
protected:
    // The model lock taken here lasts until the constructor ends. Only two sensors and one channel
    // get names, so the rest show what the window falls back to, such as "Sensor 3". The comma in
    // "Water, in" is there for the CSV test, where that heading must come out quoted.
    HistoryWindowTest() : zone("UTC0") {
        auto owned = std::make_unique<TFakeClock>();
        // The raw pointer has to be taken before the move: afterwards history holds the clock and
        // owned is empty.
        clock = owned.get();
        history = std::make_unique<THistory>(state, messages, nullptr, std::move(owned));
        TDeviceState::TLocked model(state);
        model->sensors[0].name.Set("CPU");
        model->sensors[1].name.Set("Water, in");
        model->channels[0].name.Set("Radiator");
    }

    // One tick of the main window's timer, one second after the last.
    void Tick(float cpu, int radiatorLevel, TLinkState link = TLinkState::Connected) {
        {
            // The inner block ends the lock before Record runs, so the test no longer holds the
            // model when history takes its sample.
            TDeviceState::TLocked model(state);
            for (int s = 0; s < SensorCount; ++s) {
                // Sensor s reads 25 + s degrees, so index 7 gives 32.0. Index 0 is then
                // overwritten with the value the test passes in.
                model->sensors[s].scaledTemp = 25.0f + s;
            }
            model->sensors[0].scaledTemp = cpu;
            model->channels[0].outputLevel = static_cast<int16_t>(radiatorLevel);
            model->channels[1].outputLevel = 40;
            model->linkState = link;
        }
        // The clock moves before the sample is taken, so the first tick is stamped one second
        // after the clock's start, and twenty ticks end at second 20.
        clock->Advance(1000);
        history->Record();
    }

    // Opens the window through history, which keeps it; the reference stays usable after the
    // window is closed. The size is fixed and pending events are handled first, so the plot has
    // its final layout before a test computes pixel positions.
    THistoryWindow& OpenWindow() {
        history->Open();
        THistoryWindow* window = history->Window();
        window->resize(1000, 560);
        QCoreApplication::processEvents();
        return *window;
    }

    // Finds a widget by its Qt object name. A reference cannot be null, so a missing widget throws
    // after the failure is noted, and GoogleTest ends that test instead of crashing on a null
    // pointer.
    template <class T> T& Child(const char* name) {
        T* child = history->Window()->findChild<T*>(name);
        if (child == nullptr) {
            ADD_FAILURE() << "no " << name;
            throw std::runtime_error(name);
        }
        return *child;
    }

    // Sends the move straight to the plot with no button pressed. sendEvent returns after the
    // event is handled, so the readout can be checked on the next line. The position is in the
    // plot's own coordinates.
    void HoverAt(THistoryPlot& plot, QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), plot.mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&plot, &move);
    }

    // Members are built in this order and destroyed in reverse, so the zone is set before history
    // exists, and state and messages outlive the history that was given them. The expected clock
    // times and the +00:00 in the CSV depend on this zone.
    TTimeZone zone;
    TDeviceState state;
    TFakeMessageSink messages;
    // Not owned: it points into history and is valid only as long as history lives.
    TFakeClock* clock = nullptr;
    std::unique_ptr<THistory> history;
};

// The middle two ticks do put fresh temperatures into the model, yet they must be stored as gaps:
// the link state decides, not whether values are present.
TEST_F(HistoryWindowTest, RecordsTheModelAndAGapWhileTheLinkIsDown) {
    Tick(50.5f, 70);
    Tick(51.0f, 71, TLinkState::NotResponding);
    Tick(52.0f, 72, TLinkState::Lost);
    Tick(53.5f, 73);
    const THistoryRing& ring = history->Ring();
    ASSERT_EQ(ring.Size(), 4u);
    const THistorySample first = ring.At(0);
    EXPECT_FALSE(first.gap);
    // The fake clock starts at 5,000,000 ms and the first tick adds 1000 before recording.
    EXPECT_EQ(first.timeMs, 5'001'000);
    EXPECT_FLOAT_EQ(first.readings.temps[0], 50.5f);
    EXPECT_FLOAT_EQ(first.readings.temps[7], 32.0f);
    EXPECT_EQ(first.readings.levels[0], 70);
    EXPECT_EQ(first.readings.levels[1], 40);
    EXPECT_TRUE(ring.GapAt(1)) << "not responding";
    EXPECT_TRUE(ring.GapAt(2)) << "lost";
    EXPECT_FALSE(ring.GapAt(3));
    EXPECT_FLOAT_EQ(ring.At(3).readings.temps[0], 53.5f);
    EXPECT_EQ(history->Window(), nullptr) << "recording alone makes no window";
}

TEST_F(HistoryWindowTest, TitledHistoryResizableWithThreeRanges) {
    THistoryWindow& window = OpenWindow();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isWindow());
    EXPECT_EQ(window.windowTitle(), "History");
    // Equal minimum and maximum sizes would mean a window that cannot be resized.
    EXPECT_NE(window.minimumSize(), window.maximumSize());

    struct TRangeButton {
        const char* name;
        const char* text;
        int64_t span;
    };
    // Spans are in milliseconds: 10 min is 10 * 60 * 1000 = 600,000. Nothing has been recorded in
    // this test, so the envelope must cover the full span even with an empty ring.
    for (const TRangeButton r :
         {TRangeButton{"Range10Min", "10 min", 600'000}, TRangeButton{"Range1H", "1 h", 3'600'000},
          TRangeButton{"Range24H", "24 h", 86'400'000}}) {
        auto& button = Child<QPushButton>(r.name);
        EXPECT_EQ(button.text(), r.text);
        button.click();
        EXPECT_TRUE(button.isChecked()) << r.name;
        EXPECT_EQ(window.Plot().Span(), r.span) << r.name;
        EXPECT_EQ(window.Plot().Envelope().toMs - window.Plot().Envelope().fromMs, r.span) << r.name;
    }
    EXPECT_FALSE(Child<QPushButton>("Range10Min").isChecked()) << "one range at a time";
    EXPECT_EQ(Child<QPushButton>("SaveCsv").text(), "Save as CSV…");
}

TEST_F(HistoryWindowTest, LegendUsesTheNamesAndAClickHidesOrShowsTheLine) {
    // Constant values give flat lines, and the newest samples lie at the right end of the range,
    // which is where the pixel search below looks.
    for (int k = 0; k < 30; ++k) {
        Tick(45.0f, 60);
    }
    THistoryWindow& window = OpenWindow();
    EXPECT_EQ(Child<QToolButton>("SensorLegend1").text(), "CPU");
    EXPECT_EQ(Child<QToolButton>("SensorLegend2").text(), "Water, in");
    EXPECT_EQ(Child<QToolButton>("SensorLegend3").text(), "Sensor 3");
    EXPECT_EQ(Child<QToolButton>("ChannelLegend1").text(), "Radiator");
    EXPECT_EQ(Child<QToolButton>("ChannelLegend4").text(), "Channel 4");

    const QColor black(0, 0, 0); // sensor 1 and channel 1
    const THistoryPlotLayout layout = THistoryPlotLayout::For(window.Plot().size());
    // Looks for an exactly black pixel in the last 21 columns of a pane. The picture is fetched
    // anew on each call, so every check sees the state after the latest click. Sensor 1 and
    // channel 1 share the colour, which is why the panes are searched separately.
    auto drawnIn = [&](const QRect& pane) {
        const QImage& picture = window.Plot().Picture();
        for (int y = pane.top(); y <= pane.bottom(); ++y) {
            for (int x = pane.right() - 20; x <= pane.right(); ++x) {
                if (picture.pixelColor(x, y) == black) {
                    return true;
                }
            }
        }
        return false;
    };
    ASSERT_TRUE(drawnIn(layout.upper));
    // The legend button is a toggle: this click hides the line and the same click further down
    // brings it back.
    Child<QToolButton>("SensorLegend1").click();
    EXPECT_FALSE(window.Plot().SeriesShown(0));
    EXPECT_FALSE(drawnIn(layout.upper));
    EXPECT_TRUE(drawnIn(layout.lower)) << "channel 1 stays";
    Child<QToolButton>("ChannelLegend1").click();
    EXPECT_FALSE(drawnIn(layout.lower));
    Child<QToolButton>("SensorLegend1").click();
    EXPECT_TRUE(window.Plot().SeriesShown(0));
    EXPECT_TRUE(drawnIn(layout.upper));
}

TEST_F(HistoryWindowTest, HoverShowsTheValuesOfTheVisibleLinesAtThatMoment) {
    for (int k = 0; k < 20; ++k) {
        // The last step is k = 19, which gives 40 + 19 / 2 = 49.5 degrees and level 19, the two
        // values expected at the right edge.
        Tick(40.0f + static_cast<float>(k) / 2, k);
    }
    THistoryWindow& window = OpenWindow();
    Child<QPushButton>("Range10Min").click();
    Child<QToolButton>("SensorLegend2").click(); // hidden: not in the readout
    THistoryPlot& plot = window.Plot();
    const QRect pane = THistoryPlotLayout::For(plot.size()).upper;

    // The newest sample, 49.5 °C at level 19, is at the right end of the range.
    HoverAt(plot, {pane.right(), pane.center().y()});
    ASSERT_TRUE(plot.Readout().has_value());
    const THistoryReadout& readout = *plot.Readout();
    ASSERT_TRUE(readout.hasValues);
    EXPECT_EQ(readout.time, "16:00:20") << "local wall-clock time of the sample";
    // One entry for each series, less the hidden one.
    ASSERT_EQ(readout.values.size(), static_cast<std::size_t>(HistorySeriesCount - 1));
    EXPECT_EQ(readout.values[0], std::make_pair(0, QString("49.5 °C")));
    // Each entry carries its series index, counted from 0, and not its place in the list. With
    // index 1 hidden, the second entry is index 2, whose temperature is 25 + 2 = 27.0.
    EXPECT_EQ(readout.values[1].first, 2) << "sensor 2 is hidden";
    EXPECT_EQ(readout.values[1].second, "27.0 °C");
    // Seven of the eight sensors remain at places 0 to 6, so place 7 is the first channel, whose
    // series index is SensorCount.
    EXPECT_EQ(readout.values[7], std::make_pair(SensorCount, QString("19 %")));

    // Two minutes back nothing was recorded: the cursor says so rather than inventing values.
    HoverAt(plot, {pane.left() + pane.width() / 2, pane.center().y()});
    // The middle of a ten-minute range is five minutes back, while the samples cover only the last
    // twenty seconds. The readout still exists there, but without values.
    ASSERT_TRUE(plot.Readout().has_value());
    EXPECT_FALSE(plot.Readout()->hasValues);
    EXPECT_TRUE(plot.Readout()->values.empty());

    // Away from the plots there is no cursor.
    HoverAt(plot, {pane.left() - 10, pane.center().y()});
    EXPECT_FALSE(plot.Readout().has_value());
}

TEST_F(HistoryWindowTest, FollowsLiveWhileOpenAndDoesNothingWhileClosed) {
    Tick(40, 50);
    THistoryWindow& window = OpenWindow();
    EXPECT_EQ(window.Plot().Envelope().samples, 1u);
    Tick(41, 50);
    Tick(42, 50);
    // No events are processed between the ticks and this check, so Record itself has to bring the
    // open window up to date.
    EXPECT_EQ(window.Plot().Envelope().samples, 3u) << "each tick shows at once";

    window.close();
    // The end of the envelope is remembered because it would move by 2000 ms if the next two ticks
    // still rebuilt the plot.
    const int64_t builtUpTo = window.Plot().Envelope().toMs;
    Tick(43, 50);
    Tick(44, 50);
    EXPECT_EQ(window.Plot().Envelope().toMs, builtUpTo) << "nothing is redrawn while closed";
    EXPECT_EQ(history->Ring().Size(), 5u) << "but the recording goes on";

    // The same window is shown again, so the old reference is still good, and opening must rebuild
    // the plot without waiting for another tick.
    history->Open();
    EXPECT_EQ(window.Plot().Envelope().samples, 5u) << "opening again shows what came meanwhile";
}

TEST_F(HistoryWindowTest, SaveAsCsvWritesTheRangeShown) {
    Tick(30, 10);
    // The first sample is at 16:00:01; the ten that follow run from 18:00:02 to 18:00:11. The
    // early one is therefore outside the first save but inside the 24-hour one.
    clock->Advance(2 * 3'600'000); // two hours later
    for (int k = 0; k < 10; ++k) {
        Tick(31, 11);
    }
    TTempDir dir;
    THistoryWindow& window = OpenWindow();
    QString suggested;
    // The chooser stands in for the file dialog: it receives the suggested name and returns the
    // path to write, so no modal dialog opens.
    window.SetPathChooser([&](QWidget*, const QString& name) {
        suggested = name;
        return QString::fromStdString(dir.Path("history.csv"));
    });
    // Reads the file afresh after each save. Splitting at LF leaves the CR on each line and an
    // empty last element after the final line end, so a header and ten rows make 12.
    auto rows = [&] {
        QFile file(QString::fromStdString(dir.Path("history.csv")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().split('\n');
    };

    Child<QPushButton>("SaveCsv").click(); // the last hour
    EXPECT_EQ(suggested, "kovarin-history-20240309-180011.csv");
    QList<QByteArray> lines = rows();
    ASSERT_EQ(lines.size(), 12); // header, ten rows, nothing after the last CR LF
    EXPECT_EQ(lines[0],
              "Time,CPU,\"Water, in\",Sensor 3,Sensor 4,Sensor 5,Sensor 6,Sensor 7,Sensor 8,Radiator,"
              "Channel 2,Channel 3,Channel 4\r");
    // 31.0 is the CPU value of the tick, 26.0 to 32.0 are the fixed 25 + s, then levels 11 and 40.
    // The last two channels are never set and stay 0.
    EXPECT_EQ(lines[1], "2024-03-09T18:00:02+00:00,31.0,26.0,27.0,28.0,29.0,30.0,31.0,32.0,11,40,0,0\r");

    Child<QPushButton>("Range24H").click();
    Child<QPushButton>("SaveCsv").click();
    lines = rows();
    // The second save replaces the first file: one more row, the sample from 16:00:01, and nothing
    // left over or appended.
    ASSERT_EQ(lines.size(), 13);
    EXPECT_TRUE(lines[1].startsWith("2024-03-09T16:00:01+00:00,30.0,"));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(HistoryWindowTest, FailedSaveShowsAnErrorAndLeavesNoFile) {
    Tick(30, 10);
    TTempDir dir;
    THistoryWindow& window = OpenWindow();
    // The parent folder does not exist, so the file cannot be created. The empty folder listing
    // below also shows that the save neither made the folder nor left a partial file.
    const QString target = QString::fromStdString(dir.Path("no-such-folder/history.csv"));
    window.SetPathChooser([&](QWidget*, const QString&) { return target; });
    Child<QPushButton>("SaveCsv").click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "History");
    EXPECT_TRUE(messages.shown[0].text.startsWith("Unable to write " + target))
        << messages.shown[0].text.toStdString();
    EXPECT_TRUE(dir.Names().empty());

    // Cancelling the file dialog writes nothing and says nothing.
    window.SetPathChooser([](QWidget*, const QString&) { return QString(); });
    Child<QPushButton>("SaveCsv").click();
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(dir.Names().empty());
}

// The real file dialog, in a home of the test's own: it starts in the documents folder, or in the
// home folder when there is none, with the suggested name; never in the current directory.
class CsvDialogFolderTest : public HistoryWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    // The old values are saved in the initializer list, before the body changes them.
    // XDG_CONFIG_HOME must move too: Qt reads the user's folder settings from there, and a real
    // one could point the documents folder somewhere else.
    CsvDialogFolderTest() : savedHome(qgetenv("HOME")), savedConfig(qgetenv("XDG_CONFIG_HOME")) {
        std::filesystem::create_directories(home.Path("config"));
        qputenv("HOME", QByteArray::fromStdString(home.Dir().string()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home.Path("config")));
    }
    ~CsvDialogFolderTest() override {
        qputenv("HOME", savedHome);
        // A null array means the variable was not set at all, which differs from set but empty, so
        // it is removed again in that case.
        savedConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", savedConfig);
    }

    // The folder and file name the dialog opened with; the dialog is then cancelled.
    std::pair<QString, QString> DialogStart() {
        std::pair<QString, QString> seen;
        QTimer poller;
        poller.setInterval(5);
        // The click below blocks in the dialog's own event loop, so the dialog can only be
        // inspected by a timer started beforehand and running inside that loop.
        QObject::connect(&poller, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                // The timer stops first so it cannot fire again, and folder and name are read
                // before reject, which ends the dialog and lets the click return.
                poller.stop();
                seen = {dialog->directory().absolutePath(),
                        dialog->findChild<QLineEdit*>("fileNameEdit")->text()};
                dialog->reject();
            }
        });
        poller.start();
        Child<QPushButton>("SaveCsv").click();
        return seen;
    }

    TTempDir home;
    QByteArray savedHome;
    QByteArray savedConfig;
};

TEST_P(CsvDialogFolderTest, StartsInTheDocumentsFolderOrHome) {
    const bool documents = GetParam();
    // Without this folder the dialog must fall back to the home folder itself.
    if (documents) {
        std::filesystem::create_directories(home.Path("Documents"));
    }
    Tick(30, 10);
    OpenWindow();
    const auto [folder, name] = DialogStart();
    const QString expected = QString::fromStdString(documents ? home.Path("Documents") : home.Dir().string());
    EXPECT_EQ(folder.toStdString(), QDir(expected).absolutePath().toStdString());
    EXPECT_TRUE(name.startsWith("kovarin-history-")) << name.toStdString();
    EXPECT_TRUE(messages.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Folders, CsvDialogFolderTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Documents" : "NoDocumentsFolder"; });

} // namespace
} // namespace kovarin::historytest
