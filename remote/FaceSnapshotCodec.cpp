// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/FaceSnapshotCodec.h"

#include <QDBusArgument>
#include <QList>
#include <QStringList>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace kovarin {
namespace {

// ---- Writing ------------------------------------------------------------------------------------

template <typename TElement, std::size_t Count> QVariant IntList(const std::array<TElement, Count>& values) {
    // The elements are widened to int whatever the array's own type, so the bus carries "ai" and
    // TMapReader::Ints finds the QList<int> it asks for when the map stays in the process.
    return QVariant::fromValue(QList<int>(values.begin(), values.end()));
}

// A float fits a double exactly, so a finite value narrowed again by TMapReader::Floats is the
// same float as before.
template <std::size_t Count> QVariant DoubleList(const std::array<float, Count>& values) {
    return QVariant::fromValue(QList<double>(values.begin(), values.end()));
}

template <std::size_t Count> QVariant BoolList(const std::array<bool, Count>& values) {
    return QVariant::fromValue(QList<bool>(values.begin(), values.end()));
}

// Gives the same list of texts as the overload for std::string, so the receiver cannot tell which
// of the two the sender held. Names and Texts of TMapReader read both.
template <std::size_t Count> QVariant TextList(const std::array<TName, Count>& names) {
    QStringList list;
    for (const TName& name : names) {
        list.append(QString::fromStdString(name.Str()));
    }
    return list;
}

template <std::size_t Count> QVariant TextList(const std::array<std::string, Count>& texts) {
    QStringList list;
    for (const std::string& text : texts) {
        list.append(QString::fromStdString(text));
    }
    return list;
}

// A step value the fan dialog's field may leave empty: a list of none or one.
QVariant OptionalInt(const std::optional<int>& value) {
    // D-Bus has no null value, so "not set" travels as an empty list of integers. That keeps the
    // key present in the map, which the reader insists on, and keeps 0 distinct from no value.
    return QVariant::fromValue(value ? QList<int>{*value} : QList<int>{});
}

// One field of the four channels' alarm inputs, as one list.
template <typename TField>
std::array<TField, ChannelCount> Column(const TAlarmInputs& inputs, TField TAlarmInputs::TChannel::*field) {
    // Turns the per-channel structs into one array per field; SetColumn does the reverse when
    // decoding. The position in the array is the channel's index, so both have to walk the
    // channels in the same order.
    std::array<TField, ChannelCount> column{};
    for (int c = 0; c < ChannelCount; ++c) {
        column[c] = inputs.channels[c].*field;
    }
    return column;
}

// The enums by name: a script reads "lost", and a value this build does not know is refused.
constexpr std::array<std::pair<const char*, TLinkState>, 3> LinkStateNames{{
    {"connected", TLinkState::Connected},
    {"not-responding", TLinkState::NotResponding},
    {"lost", TLinkState::Lost},
}};
// Both directions use this table: NameOf searches it by value when writing, and TMapReader::Enum
// by name when reading. A new stage needs its entry here, otherwise it is sent as "unknown" and
// refused on arrival.
constexpr std::array<std::pair<const char*, TRefreshStage>, 4> RefreshStageNames{{
    {"reading", TRefreshStage::Reading},
    {"read", TRefreshStage::Read},
    {"done", TRefreshStage::Done},
    {"incomplete", TRefreshStage::Incomplete},
}};

template <typename TEnum, std::size_t Count>
QString NameOf(TEnum value, const std::array<std::pair<const char*, TEnum>, Count>& names) {
    for (const auto& [name, named] : names) {
        if (named == value) {
            return QString::fromLatin1(name);
        }
    }
    // No table holds this word, so a value without a name makes the receiving Enum call fail with
    // the list of known names, instead of passing for some other state.
    return QStringLiteral("unknown");
}

// ---- Reading ------------------------------------------------------------------------------------

// Reads one map, key by key, and keeps the first problem; after it every read does nothing, so the
// decoders below read straight through and look once at the end.
class TMapReader {
public:
    // Keeps a reference and not a copy, so the map must outlive the reader. The decoders create
    // the reader on their own stack around the caller's map, which satisfies this.
    explicit TMapReader(const QVariantMap& map) : map(map) {}

    // Empty as long as each read so far has succeeded. Result looks at it once, after the last
    // read of a decoder.
    const QString& Problem() const { return problem; }

    void Bool(const char* key, bool& out) {
        if (const QVariant* value = Typed(key, QMetaType::fromType<bool>(), "a boolean")) {
            out = value->toBool();
        }
    }

    // The wire type is a plain int whatever the target's size; InRange then refuses a number that
    // the target cannot hold, so nothing is cut off silently.
    template <typename TInt> void Int(const char* key, TInt& out) {
        if (const QVariant* value = Typed(key, QMetaType::fromType<int>(), "an integer (i)")) {
            InRange(QString::fromLatin1(key), value->toInt(), out);
        }
    }

    // Signed and unsigned are different types on the bus, and Typed does not convert between them:
    // a client that sends a sensor number as "i" is refused even if the number is positive.
    template <typename TInt> void Uint(const char* key, TInt& out) {
        if (const QVariant* value = Typed(key, QMetaType::fromType<uint>(), "an unsigned integer (u)")) {
            InRange(QString::fromLatin1(key), value->toUInt(), out);
        }
    }

    void Text(const char* key, std::string& out) {
        if (const QVariant* value = Typed(key, QMetaType::fromType<QString>(), "a text")) {
            out = value->toString().toStdString();
        }
    }

    template <typename TEnum, std::size_t Count>
    void Enum(const char* key, TEnum& out, const std::array<std::pair<const char*, TEnum>, Count>& names) {
        std::string text;
        Text(key, text);
        // Without this return a failed Text would leave the text empty and the search below would
        // go on for nothing. The problem that Text recorded already tells why.
        if (!problem.isEmpty()) {
            return;
        }
        for (const auto& [name, value] : names) {
            if (text == name) {
                out = value;
                return;
            }
        }
        // The accepted names are collected from the table itself, so the message keeps up with it:
        // a link state "gone" gives "overview.linkState must be one of connected, not-responding,
        // lost, not "gone"".
        QStringList known;
        for (const auto& entry : names) {
            known.append(QString::fromLatin1(entry.first));
        }
        Fail(QStringLiteral("%1 must be one of %2, not \"%3\"")
                 .arg(QString::fromLatin1(key), known.join(QStringLiteral(", ")),
                      QString::fromStdString(text)));
    }

    // A list of integers ("ai", or "au" when `unsignedOnWire`) into an array of any integer type.
    template <typename TElement, std::size_t Count>
    void Ints(const char* key, std::array<TElement, Count>& out, bool unsignedOnWire = false) {
        // The flag changes only the type expected on the wire. The target's own type sets the
        // permitted range in both cases.
        if (unsignedOnWire) {
            Numbers<uint>(key, "au", out);
        } else {
            Numbers<int>(key, "ai", out);
        }
    }

    template <std::size_t Count> void Floats(const char* key, std::array<float, Count>& out) {
        const std::optional<QList<double>> list = List<double>(key, "ad", Count);
        // The test of list belongs to the loop condition because List gives nothing after a
        // problem. When it does give a list, its length is exactly Count, so the index stays
        // inside both containers.
        for (std::size_t i = 0; list && i < Count; ++i) {
            const double value = (*list)[static_cast<qsizetype>(i)];
            // Converting a double beyond the float range is undefined in C++, so the size is
            // tested before the cast. 1e300 is finite but above the largest float, about 3.4e38,
            // and is refused just as NaN and infinity are.
            if (!std::isfinite(value) || std::abs(value) > std::numeric_limits<float>::max()) {
                Fail(QStringLiteral("%1[%2] must be a finite number, not %3")
                         .arg(QString::fromLatin1(key))
                         .arg(i)
                         .arg(value));
                return;
            }
            out[i] = static_cast<float>(value);
        }
    }

    template <std::size_t Count> void Bools(const char* key, std::array<bool, Count>& out) {
        // The copy needs no bound of its own: List has already refused a list whose length differs
        // from Count, so it fills the array exactly.
        if (const std::optional<QList<bool>> list = List<bool>(key, "ab", Count)) {
            std::copy(list->begin(), list->end(), out.begin());
        }
    }

    template <std::size_t Count> void Texts(const char* key, std::array<std::string, Count>& out) {
        if (const std::optional<QList<QString>> list = List<QString>(key, "as", Count)) {
            for (std::size_t i = 0; i < Count; ++i) {
                out[i] = (*list)[static_cast<qsizetype>(i)].toStdString();
            }
        }
    }

    // Names as the model holds them: a longer one would be cut, which is a different name.
    template <std::size_t Count> void Names(const char* key, std::array<TName, Count>& out) {
        // The texts are read in full first, since only a comparison with the complete text shows
        // whether the name took all of it.
        std::array<std::string, Count> texts;
        Texts(key, texts);
        // The condition does two jobs: it skips the loop when Texts failed, and it ends the loop
        // after the first name that is too long.
        for (std::size_t i = 0; problem.isEmpty() && i < Count; ++i) {
            out[i].Set(texts[i]);
            if (out[i].View() != texts[i]) {
                Fail(QStringLiteral("%1[%2] must be at most %3 characters")
                         .arg(QString::fromLatin1(key))
                         .arg(i)
                         .arg(TName::MaxCharacters));
            }
        }
    }

    // Needs no InRange, because the wire type and the target both have 64 bits. The type must be
    // qlonglong exactly, so a plain int is refused.
    void Int64(const char* key, int64_t& out) {
        if (const QVariant* value = Typed(key, QMetaType::fromType<qlonglong>(), "an integer (x)")) {
            out = value->toLongLong();
        }
    }

    void OptionalInt(const char* key, std::optional<int>& out) {
        // The count is left open because 0 and 1 values are both valid here; the upper limit is
        // checked below.
        const std::optional<QList<int>> list = List<int>(key, "ai", std::nullopt);
        if (!list) {
            return;
        }
        if (list->size() > 1) {
            Fail(QStringLiteral("%1 must hold at most 1 value, not %2")
                     .arg(QString::fromLatin1(key))
                     .arg(list->size()));
            return;
        }
        // An empty list clears the field and a single value sets it: [] gives no value and [5]
        // gives 5, while [5, 6] was refused above with "must hold at most 1 value, not 2".
        out = list->isEmpty() ? std::nullopt : std::optional<int>(list->first());
    }

private:
    // The first problem wins, so the message names the key where reading went wrong and not a
    // later consequence. The false it returns lets InRange report and fail in one statement.
    bool Fail(const QString& why) {
        if (problem.isEmpty()) {
            problem = why;
        }
        return false;
    }

    const QVariant* Find(const char* key) {
        // This is what makes all reads after a problem do nothing: Typed and List both fetch their
        // value here, and the public reads go through one of those two. A new read that bypassed
        // Find would have to test the problem itself.
        if (!problem.isEmpty()) {
            return nullptr;
        }
        const auto found = map.constFind(QString::fromLatin1(key));
        if (found == map.constEnd()) {
            Fail(QStringLiteral("%1 is missing").arg(QString::fromLatin1(key)));
            return nullptr;
        }
        // The pointer leads into the caller's map, so no value is copied. It stays valid because
        // the reader does not change the map.
        return &found.value();
    }

    // The value of `key` when it has exactly `type`: a text "12" is no number.
    const QVariant* Typed(const char* key, QMetaType type, const char* described) {
        const QVariant* value = Find(key);
        // A null from Find has its problem recorded already and is passed on as it is; only a
        // value of the wrong type gets a message here.
        if (value != nullptr && value->metaType() != type) {
            Fail(QStringLiteral("%1 must be %2")
                     .arg(QString::fromLatin1(key), QString::fromLatin1(described)));
            return nullptr;
        }
        return value;
    }

    template <typename TWire, typename TInt> bool InRange(const QString& name, TWire value, TInt& out) {
        using TLimits = std::numeric_limits<TInt>;
        // std::cmp_less and std::cmp_greater compare by mathematical value. With a plain <, a uint
        // of 3 tested against an int16_t minimum would turn -32768 into 4294934528 and be refused
        // as too small.
        if (std::cmp_less(value, TLimits::min()) || std::cmp_greater(value, TLimits::max())) {
            // The limits are widened to 64 bits so that they print as numbers even for a one-byte
            // target. For an int16_t column, 40000 gives "alarm.sensorIndex[0] must be -32768 to
            // 32767, not 40000".
            return Fail(QStringLiteral("%1 must be %2 to %3, not %4")
                            .arg(name)
                            .arg(static_cast<qint64>(TLimits::min()))
                            .arg(static_cast<qint64>(TLimits::max()))
                            .arg(value));
        }
        out = static_cast<TInt>(value);
        return true;
    }

    // A list as it comes: in one process the list itself, over the bus a QDBusArgument, which is
    // taken apart only when it holds the list's signature.
    template <typename TElement>
    std::optional<QList<TElement>> List(const char* key, const char* signature,
                                        std::optional<std::size_t> count) {
        const QVariant* value = Find(key);
        if (value == nullptr) {
            return std::nullopt;
        }
        // Stays without a value when the type does not match or the bus signature differs, so one
        // message below covers both cases. An empty list that was read properly does count as a
        // value.
        std::optional<QList<TElement>> list;
        if (value->metaType() == QMetaType::fromType<QList<TElement>>()) {
            list = value->value<QList<TElement>>();
        } else if (value->metaType() == QMetaType::fromType<QDBusArgument>()) {
            const QDBusArgument argument = value->value<QDBusArgument>();
            if (argument.currentSignature() == QLatin1String(signature)) {
                // The list has to exist before >> can fill it.
                list.emplace();
                argument >> *list;
            }
        }
        if (!list) {
            Fail(QStringLiteral("%1 must be a list (%2)")
                     .arg(QString::fromLatin1(key), QString::fromLatin1(signature)));
            return std::nullopt;
        }
        // Fixed-size targets pass their Count, and the callers index up to it without another
        // check. OptionalInt passes none and judges the length itself.
        if (count && list->size() != static_cast<qsizetype>(*count)) {
            Fail(QStringLiteral("%1 must hold %2 values, not %3")
                     .arg(QString::fromLatin1(key))
                     .arg(*count)
                     .arg(list->size()));
            return std::nullopt;
        }
        return list;
    }

    template <typename TWire, typename TElement, std::size_t Count>
    void Numbers(const char* key, const char* signature, std::array<TElement, Count>& out) {
        const std::optional<QList<TWire>> list = List<TWire>(key, signature, Count);
        for (std::size_t i = 0; list && i < Count; ++i) {
            // InRange gets the position as part of the name, so a message can point at
            // "overview.rpm[2]". The first bad element ends the loop; those before it are already
            // written to the array, which does not matter because Result drops the whole value.
            if (!InRange(QStringLiteral("%1[%2]").arg(QString::fromLatin1(key)).arg(i),
                         (*list)[static_cast<qsizetype>(i)], out[i])) {
                return;
            }
        }
    }

    const QVariantMap& map;
    QString problem;
};

// Decides whether a decoder's work counts: with a problem the half-filled value is dropped and
// only the text is returned, otherwise the value goes out with an empty problem. A decoder that
// returned its value directly would hand on fields that were never read.
template <typename TValue> TDecoded<TValue> Result(const TMapReader& reader, TValue value) {
    if (!reader.Problem().isEmpty()) {
        return {std::nullopt, reader.Problem()};
    }
    return {std::move(value), {}};
}

template <typename TField>
void SetColumn(TAlarmInputs& inputs, TField TAlarmInputs::TChannel::*field,
               const std::array<TField, ChannelCount>& column) {
    // Fills one field in each channel and leaves the others alone, so the alarm inputs are put
    // together one call at a time.
    for (int c = 0; c < ChannelCount; ++c) {
        inputs.channels[c].*field = column[c];
    }
}

} // namespace

// Flattens the snapshot into one map whose keys carry the name of their part as a prefix, which
// keeps "overview.rpm", "fans.rpm" and "alarm.rpm" apart. DecodeFaceSnapshot asks for the same
// keys with the same wire types, so a change to a key or its type has to be made in both
// functions; a key missing from the map makes the whole snapshot fail.
QVariantMap EncodeFaceSnapshot(const TFaceSnapshot& snapshot) {
    const TDeviceOverview& overview = snapshot.overview;
    const TFanView& fans = snapshot.fans;
    const TGeneralSettings& general = snapshot.general;
    const TAlarmInputs& alarm = snapshot.alarmInputs;
    using TChannel = TAlarmInputs::TChannel;
    return {
        {QStringLiteral("overview.sensorTemps"), DoubleList(overview.readings.sensorTemps)},
        {QStringLiteral("overview.channelTemps"), DoubleList(overview.readings.channelTemps)},
        {QStringLiteral("overview.modes"), IntList(overview.readings.modes)},
        {QStringLiteral("overview.shownPower"), IntList(overview.readings.shownPower)},
        {QStringLiteral("overview.sensorNames"), TextList(overview.sensorNames)},
        {QStringLiteral("overview.channelNames"), TextList(overview.channelNames)},
        {QStringLiteral("overview.outputLevels"), IntList(overview.outputLevels)},
        {QStringLiteral("overview.sensorIndex"), IntList(overview.sensorIndex)},
        {QStringLiteral("overview.rotating"), BoolList(overview.rotating)},
        {QStringLiteral("overview.rpm"), IntList(overview.rpm)},
        {QStringLiteral("overview.monitorRpm"), BoolList(overview.monitorRpm)},
        {QStringLiteral("overview.hasCurve"), BoolList(overview.hasCurve)},
        {QStringLiteral("overview.linkState"), NameOf(overview.linkState, LinkStateNames)},
        {QStringLiteral("overview.portPath"), QString::fromStdString(overview.portPath)},
        {QStringLiteral("overview.refreshDone"), overview.refreshDone},
        {QStringLiteral("overview.refreshStage"), NameOf(overview.refreshStage, RefreshStageNames)},
        {QStringLiteral("overview.resetting"), overview.resetting},
        {QStringLiteral("fans.names"), TextList(fans.setup.names)},
        {QStringLiteral("fans.monitorRpm"), BoolList(fans.setup.monitorRpm)},
        {QStringLiteral("fans.stepLimit"), OptionalInt(fans.setup.stepLimit)},
        {QStringLiteral("fans.stepUp"), OptionalInt(fans.setup.stepUp)},
        {QStringLiteral("fans.stepDown"), OptionalInt(fans.setup.stepDown)},
        {QStringLiteral("fans.feedbackLevels"), IntList(fans.feedbackLevels)},
        {QStringLiteral("fans.rpm"), IntList(fans.rpm)},
        {QStringLiteral("general.visualAlarm"), general.visualAlarm},
        {QStringLiteral("general.audibleAlarm"), general.audibleAlarm},
        {QStringLiteral("general.pwmFrequency"), general.pwmFrequency},
        {QStringLiteral("general.loadHidden"), general.loadHidden},
        {QStringLiteral("alarm.relevantTemp"), DoubleList(Column(alarm, &TChannel::relevantTemp))},
        {QStringLiteral("alarm.tempWarn"), DoubleList(Column(alarm, &TChannel::tempWarn))},
        {QStringLiteral("alarm.hysteresis"), DoubleList(Column(alarm, &TChannel::hysteresis))},
        {QStringLiteral("alarm.sensorIndex"), IntList(Column(alarm, &TChannel::sensorIndex))},
        {QStringLiteral("alarm.outputLevel"), IntList(Column(alarm, &TChannel::outputLevel))},
        {QStringLiteral("alarm.monitored"), BoolList(Column(alarm, &TChannel::monitored))},
        {QStringLiteral("alarm.rotating"), BoolList(Column(alarm, &TChannel::rotating))},
        {QStringLiteral("alarm.rpm"), IntList(Column(alarm, &TChannel::rpm))},
        {QStringLiteral("alarm.name"), TextList(Column(alarm, &TChannel::name))},
        {QStringLiteral("alarm.sensorName"), TextList(Column(alarm, &TChannel::sensorName))},
        {QStringLiteral("alarm.failedCurveInput"), TextList(Column(alarm, &TChannel::failedCurveInput))},
        {QStringLiteral("alarm.failedCurveReason"), TextList(Column(alarm, &TChannel::failedCurveReason))},
        {QStringLiteral("alarm.outputLevelReadings"), static_cast<uint>(alarm.outputLevelReadings)},
        {QStringLiteral("alarm.linkState"), NameOf(alarm.linkState, LinkStateNames)},
        {QStringLiteral("alarm.portPath"), QString::fromStdString(alarm.portPath)},
    };
}

// Reads straight through without looking at single results: after the first problem the remaining
// reads do nothing, and Result at the end returns that problem in place of the snapshot. Keys that
// are not asked for are ignored, so the map may carry further entries, such as those of
// EncodeBeatExtras.
TDecoded<TFaceSnapshot> DecodeFaceSnapshot(const QVariantMap& map) {
    TMapReader read(map);
    TFaceSnapshot snapshot;
    TDeviceOverview& overview = snapshot.overview;
    read.Floats("overview.sensorTemps", overview.readings.sensorTemps);
    read.Floats("overview.channelTemps", overview.readings.channelTemps);
    read.Ints("overview.modes", overview.readings.modes);
    read.Ints("overview.shownPower", overview.readings.shownPower);
    read.Names("overview.sensorNames", overview.sensorNames);
    read.Names("overview.channelNames", overview.channelNames);
    read.Ints("overview.outputLevels", overview.outputLevels);
    read.Ints("overview.sensorIndex", overview.sensorIndex);
    read.Bools("overview.rotating", overview.rotating);
    read.Ints("overview.rpm", overview.rpm);
    read.Bools("overview.monitorRpm", overview.monitorRpm);
    read.Bools("overview.hasCurve", overview.hasCurve);
    read.Enum("overview.linkState", overview.linkState, LinkStateNames);
    read.Text("overview.portPath", overview.portPath);
    read.Bool("overview.refreshDone", overview.refreshDone);
    read.Enum("overview.refreshStage", overview.refreshStage, RefreshStageNames);
    read.Bool("overview.resetting", overview.resetting);

    TFanView& fans = snapshot.fans;
    read.Texts("fans.names", fans.setup.names);
    read.Bools("fans.monitorRpm", fans.setup.monitorRpm);
    // The key must be present even when there is no value; "not set" is an empty list.
    read.OptionalInt("fans.stepLimit", fans.setup.stepLimit);
    read.OptionalInt("fans.stepUp", fans.setup.stepUp);
    read.OptionalInt("fans.stepDown", fans.setup.stepDown);
    read.Ints("fans.feedbackLevels", fans.feedbackLevels);
    read.Ints("fans.rpm", fans.rpm);

    read.Bool("general.visualAlarm", snapshot.general.visualAlarm);
    read.Bool("general.audibleAlarm", snapshot.general.audibleAlarm);
    read.Int("general.pwmFrequency", snapshot.general.pwmFrequency);
    read.Bool("general.loadHidden", snapshot.general.loadHidden);

    using TChannel = TAlarmInputs::TChannel;
    TAlarmInputs& alarm = snapshot.alarmInputs;
    // Alarm values arrive as one list per field but are kept per channel, so they are read into
    // columns first and distributed below. The element types have to equal those of the TChannel
    // fields, since SetColumn takes a single type for both. The braces give the numbers and
    // booleans a defined value even if a read is skipped.
    std::array<float, ChannelCount> relevantTemp{}, tempWarn{}, hysteresis{};
    std::array<int16_t, ChannelCount> sensorIndex{}, outputLevel{};
    std::array<bool, ChannelCount> monitored{}, rotating{};
    std::array<int32_t, ChannelCount> rpm{};
    std::array<std::string, ChannelCount> name, sensorName, failedInput, failedReason;
    read.Floats("alarm.relevantTemp", relevantTemp);
    read.Floats("alarm.tempWarn", tempWarn);
    read.Floats("alarm.hysteresis", hysteresis);
    read.Ints("alarm.sensorIndex", sensorIndex);
    read.Ints("alarm.outputLevel", outputLevel);
    read.Bools("alarm.monitored", monitored);
    read.Bools("alarm.rotating", rotating);
    read.Ints("alarm.rpm", rpm);
    read.Texts("alarm.name", name);
    read.Texts("alarm.sensorName", sensorName);
    read.Texts("alarm.failedCurveInput", failedInput);
    read.Texts("alarm.failedCurveReason", failedReason);
    // These three belong to the alarm inputs as a whole and not to a channel, so they are read
    // straight into place.
    read.Uint("alarm.outputLevelReadings", alarm.outputLevelReadings);
    read.Enum("alarm.linkState", alarm.linkState, LinkStateNames);
    read.Text("alarm.portPath", alarm.portPath);
    // The columns are spread even after a problem. They then hold defaults or part of a list, but
    // Result discards the snapshot.
    SetColumn(alarm, &TChannel::relevantTemp, relevantTemp);
    SetColumn(alarm, &TChannel::tempWarn, tempWarn);
    SetColumn(alarm, &TChannel::hysteresis, hysteresis);
    SetColumn(alarm, &TChannel::sensorIndex, sensorIndex);
    SetColumn(alarm, &TChannel::outputLevel, outputLevel);
    SetColumn(alarm, &TChannel::monitored, monitored);
    SetColumn(alarm, &TChannel::rotating, rotating);
    SetColumn(alarm, &TChannel::rpm, rpm);
    SetColumn(alarm, &TChannel::name, name);
    SetColumn(alarm, &TChannel::sensorName, sensorName);
    SetColumn(alarm, &TChannel::failedCurveInput, failedInput);
    SetColumn(alarm, &TChannel::failedCurveReason, failedReason);
    return Result(read, std::move(snapshot));
}

// Adds to the caller's map instead of making one. The prefixes "curve." and "history." do not
// occur in EncodeFaceSnapshot, so both sets of entries fit into one map without overwriting each
// other. Calling it again on the same map replaces the earlier values.
void EncodeBeatExtras(const TBeatExtras& extras, QVariantMap& map) {
    map.insert(QStringLiteral("curve.states"), TextList(extras.curveStates));
    map.insert(QStringLiteral("curve.inputs"), DoubleList(extras.curveInputs));
    // The cast fixes the type stored in the QVariant: int64_t is long on some platforms, which is
    // a different type for QMetaType even at the same size, and TMapReader::Int64 accepts only
    // qlonglong.
    map.insert(QStringLiteral("history.newestMs"), static_cast<qlonglong>(extras.historyNewestMs));
    map.insert(QStringLiteral("history.beforeNewestMs"),
               static_cast<qlonglong>(extras.historyBeforeNewestMs));
}

// Asks only for the four keys that EncodeBeatExtras writes, so it can be given a map that holds a
// snapshot as well. One missing key refuses all the extras.
TDecoded<TBeatExtras> DecodeBeatExtras(const QVariantMap& map) {
    TMapReader reader(map);
    TBeatExtras extras;
    reader.Texts("curve.states", extras.curveStates);
    reader.Floats("curve.inputs", extras.curveInputs);
    reader.Int64("history.newestMs", extras.historyNewestMs);
    reader.Int64("history.beforeNewestMs", extras.historyBeforeNewestMs);
    return Result(reader, extras);
}

// The keys have no prefix here, as the map holds the settings of one channel only. Each number is
// held to the range of its field's type; how the curve's points relate to each other is not
// examined.
TDecoded<TChannelSettings> DecodeChannelSettings(const QVariantMap& map) {
    TMapReader read(map);
    TChannelSettings settings;
    read.Ints("curveTemperatures", settings.curveTemp);
    read.Ints("curvePowers", settings.curvePower);
    read.Int("fullPowerTemperature", settings.fullPowerTemp);
    read.Int("alarmTemperature", settings.alarmTemp);
    read.Int("hysteresis", settings.hysteresis);
    // Unlike the temperatures, the sensor is expected as an unsigned integer ("u").
    read.Uint("sensor", settings.sensorIndex);
    return Result(read, settings);
}

TDecoded<TSensorView> DecodeSensorView(const QVariantMap& map) {
    TMapReader read(map);
    TSensorView view;
    read.Texts("names", view.settings.names);
    // The flag asks for "au", so a list of signed integers is refused here even if none of its
    // values is negative.
    read.Ints("scaleFactors", view.settings.scaleFactors, true);
    read.Floats("rawTemperatures", view.rawTemps);
    return Result(read, std::move(view));
}

// Turns one list per setting into one struct per channel, as the alarm columns of
// DecodeFaceSnapshot do, but with a single buffer that is reused for each setting.
TDecoded<TEffectSettings> DecodeEffectSettings(const QVariantMap& map) {
    TMapReader read(map);
    TEffectSettings settings;
    read.Ints("kinds", settings.kinds);
    std::array<int32_t, ChannelCount> perChannel{};
    read.Ints("randomness", perChannel);
    // Has to run before the buffer is read into again, because the next Ints call overwrites it.
    for (int c = 0; c < ChannelCount; ++c) {
        settings.effects[c].randomness = perChannel[c];
    }
    // Each entry pairs a key with the member it fills, so an entry added to the table is read here
    // without further code, and its key becomes required in the map. After a problem the buffer
    // keeps old values that are still copied, but Result does not let them out.
    for (const auto& [name, field] : EffectSettingNames) {
        read.Ints(name, perChannel);
        for (int c = 0; c < ChannelCount; ++c) {
            settings.effects[c].*field = perChannel[c];
        }
    }
    return Result(read, settings);
}

} // namespace kovarin
