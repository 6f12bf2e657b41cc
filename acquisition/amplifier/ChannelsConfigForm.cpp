/*
 * Formats a record's values as dialog text and merges edited text back into a record. Read has
 * Reader format the record once more, so floats, flags and positions whose text still matches are
 * taken over unparsed. Reader keeps the first refusal and its later calls parse nothing, which
 * lets Read run through the fields without testing each one. The values gather in a copy that
 * replaces the record only when nothing was refused.
 */
#include "acquisition/amplifier/ChannelsConfigForm.h"

#include "acquisition/ChannelDialogStrings.h"
#include "core/strings/StringTable.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace ChannelsConfig {

namespace {

constexpr int kRefSlot1 = 20;
constexpr int kRefSlot2 = 21;

QString Position(const CEepromRecord::Slot& slot)
{
    return QString::asprintf("%d%d", slot.x, slot.y);
}

// A whole number, held to [low, high]; none when the text is not one.
std::optional<long long> Integer(const QString& text, long long low, long long high)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text.trimmed();
    if (!whole.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    long long value = t.toLongLong(&ok);
    // A number too long for 64 bits comes back as 0, which the clamp would let through, so the
    // sign picks the end instead: thirty nines typed for a trim give 127.
    if (!ok) // more digits than fit: beyond either end
        value = t.startsWith(u'-') ? low : high;
    return std::clamp(value, low, high);
}

class Reader
{
public:
    explicit Reader(const CEepromRecord& shown) : m_shown(Show(shown)) {}

    // Field 0 is the serial number, so the default of -1 is what stands for no refusal.
    bool Failed() const { return m_refusal.field >= 0; }
    Refusal Result() const { return m_refusal; }

    std::int8_t Trim(const QString& text, int field)
    {
        // The symmetric limit fits in eight bits, so the cast loses nothing: 200 becomes 127 and
        // -200 becomes -127.
        return std::int8_t(Whole(text, -kTrimLimit, kTrimLimit, field));
    }

    long long Whole(const QString& text, long long low, long long high, int field)
    {
        if (Failed())
            return 0;
        if (const std::optional<long long> value = Integer(text, low, high))
            return *value;
        Refuse(IDS_CHCFG_NOT_INTEGER, field);
        return 0;
    }

    float Float(const QString& text, const QString& shown, float current, int field)
    {
        // This comes before parsing so that an infinite or NaN value in the record survives an
        // unedited form; the same text typed in place of another is refused below.
        if (Failed() || text == shown)
            return current;
        bool ok = false;
        const float value = text.trimmed().toFloat(&ok);
        if (ok && std::isfinite(value))
            return value;
        Refuse(IDS_CHCFG_NOT_NUMBER, field);
        return current;
    }

    std::uint32_t Flags(const QString& text, std::uint32_t current)
    {
        if (Failed() || text == m_shown.flags)
            return current;
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        const QString t = text.trimmed();
        bool ok = false;
        const unsigned long long value = t.toULongLong(&ok);
        // Flags beyond 32 bits are refused, not clamped as in Whole, because the upper limit would
        // switch every bit on: 4294967295 passes, 4294967296 does not.
        if (digits.match(t).hasMatch() && ok && value <= std::numeric_limits<std::uint32_t>::max())
            return std::uint32_t(value);
        Refuse(IDS_CHCFG_NOT_FLAGS, kFlags);
        return current;
    }

    // Two digits, column then row; an unchanged text keeps what the
    // record holds, even a column or row above 9.
    void Place(const QString& text, const QString& shown, CEepromRecord::Slot& slot, int field)
    {
        // Column 12 with row 3 shows as 123, which the pattern below refuses, so the comparison
        // has to come first.
        if (Failed() || text == shown)
            return;
        static const QRegularExpression twoDigits(QStringLiteral("^[0-9]{1,2}$"));
        const QString t = text.trimmed();
        if (!twoDigits.match(t).hasMatch()) {
            Refuse(IDS_CHCFG_BAD_POSITION, field);
            return;
        }
        // A single digit is a row in column 0: 7 gives x 0 and y 7, while 45 gives x 4 and y 5.
        const int value = t.toInt();
        slot.x = std::uint8_t(value / 10);
        slot.y = std::uint8_t(value % 10);
    }

    const Form m_shown;

private:
    void Refuse(UINT id, int field) { m_refusal = {LoadStr(id), field}; }

    Refusal m_refusal;
};

} // namespace

QList<int> CountEntries(bool seriesA2)
{
    return seriesA2 ? QList<int>{10, 12, 15, 17, 20} : QList<int>{8, 10, 16, 20};
}

QString FormatFloat(float value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

Form Show(const CEepromRecord& record)
{
    Form form;
    form.seriesA2 = record.GetType() == 2;
    form.count = record.GetChannelCount();
    form.serial = QString::number(record.GetSerial());
    form.adcToUv = FormatFloat(record.GetAdcToUv());
    form.adcToKohm = FormatFloat(record.GetAdcToKohm());
    form.otherScale = FormatFloat(record.GetOtherScale());
    form.referenceScale = FormatFloat(record.GetReferenceImpedanceScale());
    // The signed field is shown as unsigned: -1 appears as 4294967295, and Read casts it back.
    form.flags = QString::number(std::uint32_t(record.GetFlags()));
    for (int i = 0; i < kRows; ++i) {
        const CEepromRecord::Slot slot = record.GetSlot(i);
        form.adc[size_t(i)] = QString::number(slot.gainTrim);
        form.imp[size_t(i)] = QString::number(slot.auxTrim);
        form.xy[size_t(i)] = Position(slot);
        form.enabled[size_t(i)] = slot.type != CEepromRecord::kEmpty;
    }
    // The row shows slot 20's trim alone; a different one in slot 21 stays out of sight, and Read
    // keeps it while the text is unedited.
    const CEepromRecord::Slot ref1 = record.GetSlot(kRefSlot1);
    form.refImp = QString::number(ref1.auxTrim);
    form.refXy1 = Position(ref1);
    form.refXy2 = Position(record.GetSlot(kRefSlot2));
    return form;
}

Refusal Read(const Form& form, CEepromRecord& record)
{
    Reader in(record);
    CEepromRecord out = record;
    const int count = form.count > 0 ? form.count : record.GetChannelCount();
    out.SetChannelCount(std::uint16_t(count));
    out.SetSerial(std::uint16_t(in.Whole(form.serial, 0, 65535, kSerial)));
    out.SetAdcToUv(in.Float(form.adcToUv, in.m_shown.adcToUv, record.GetAdcToUv(), kAdcToUv));
    out.SetAdcToKohm(in.Float(form.adcToKohm, in.m_shown.adcToKohm, record.GetAdcToKohm(), kAdcToKohm));
    out.SetOtherScale(in.Float(form.otherScale, in.m_shown.otherScale, record.GetOtherScale(), kOtherScale));
    out.SetReferenceImpedanceScale(in.Float(form.referenceScale, in.m_shown.referenceScale,
                                            record.GetReferenceImpedanceScale(), kReferenceScale));
    out.SetFlags(std::int32_t(in.Flags(form.flags, std::uint32_t(record.GetFlags()))));
    for (int i = 0; i < kRows; ++i) {
        const size_t r = size_t(i);
        // Starting from the record's slot keeps the type of rows below the count; the form's
        // enabled marks are not read.
        CEepromRecord::Slot slot = record.GetSlot(i);
        slot.gainTrim = in.Trim(form.adc[r], kAdcRow0 + i);
        slot.auxTrim = in.Trim(form.imp[r], kImpRow0 + i);
        in.Place(form.xy[r], in.m_shown.xy[r], slot, kXyRow0 + i);
        if (i >= count)
            slot.type = CEepromRecord::kEmpty;
        out.SetSlot(i, slot);
    }
    // Both reference slots take the one trim the row shows; unchanged, each
    // keeps its own.
    const bool refTrimTyped = form.refImp != in.m_shown.refImp;
    const std::int8_t refTrim = in.Trim(form.refImp, kRefImp);
    const struct {
        int slot;
        const QString& text;
        const QString& shown;
        int field;
    } refs[] = {{kRefSlot1, form.refXy1, in.m_shown.refXy1, kRefXy1},
                {kRefSlot2, form.refXy2, in.m_shown.refXy2, kRefXy2}};
    for (const auto& ref : refs) {
        CEepromRecord::Slot slot = record.GetSlot(ref.slot);
        slot.type = CEepromRecord::kReference;
        slot.gainTrim = 0;
        // With 5 in slot 20 and 7 in slot 21 the row shows 5: left alone, the slots stay 5 and 7;
        // with 6 typed, both become 6.
        if (refTrimTyped)
            slot.auxTrim = refTrim;
        in.Place(ref.text, ref.shown, slot, ref.field);
        out.SetSlot(ref.slot, slot);
    }
    if (in.Failed())
        return in.Result();
    record = out;
    return {};
}

QStringList PasteLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    while (lines.size() < kRows) {
        const qsizetype end = text.indexOf(u'\n', start);
        // Without a further break, -1 takes the rest of the text. After a final break that rest is
        // empty and adds no line.
        QString line = text.mid(start, end < 0 ? -1 : end - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty())
            break;
        lines << line;
        if (end < 0)
            break;
        start = end + 1;
    }
    return lines;
}

} // namespace ChannelsConfig
