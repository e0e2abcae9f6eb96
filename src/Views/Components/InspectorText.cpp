/*
 * Turns an event into the texts an inspector shows and copies: header lines, a command section,
 * labelled rows and process cards. Long capture text is converted only up to kPreviewBytes for
 * display, and wholeValue and wholeCommandText convert all of it on demand. Cut rows and process
 * cards refer to the data they were built from, so that data has to outlive them. Copies made from
 * the raw bytes carry either a text or the reason it could not be had.
 */
#include "Components/InspectorText.h"

#include "ES/ESCatalog.h"
#include "ES/ESParser.h"
#include "ES/EventFormatter.h"
#include "ES/Formatters.h"
#include "ES/UserResolver.h"
#include "Model/RawJSON.h"
#include "Model/UTF8.h"
#include "Style/DisplayFormat.h"
#include "Style/Palette.h"

#include <QLocale>
#include <QStringList>

#include <span>

namespace InspectorText {

namespace {

QString text(std::string_view utf8)
{
    return DisplayFormat::fromUtf8(utf8);
}

QString joined(std::span<const SharedText> parts, QStringView separator)
{
    QString out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += text(parts[i]);
    }
    return out;
}

// The first `limit` bytes of `utf8` (longer than that), not cutting a character, then "…".
QString beginning(std::string_view utf8, std::size_t limit)
{
    // utf8[cut] exists only because the text is longer than `limit`. A UTF-8 character has at most
    // four bytes, so three steps back are enough, even in malformed text. With limit 5, "abcd" and
    // a three-byte character: byte 5 is a continuation, byte 4 starts the character, so "abcd" is
    // kept.
    std::size_t cut = limit;
    // A cut before a continuation byte backs off to the character's first byte.
    while (cut > 0 && limit - cut < 3 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    return text(utf8.substr(0, cut)) + QChar(0x2026);
}

// A row of capture text: whole when short, else its beginning and a view of the whole.
Row captureRow(QString key, std::string_view value, bool monospaced)
{
    if (value.size() <= kPreviewBytes)
        return {std::move(key), text(value), monospaced};
    // Only a cut row carries the view of its whole text; wholeValue and commandSection take an
    // empty view to mean that nothing was cut.
    return {std::move(key), beginning(value, kPreviewBytes), monospaced, value};
}

// `parts` joined with `separator`, converted up to kPreviewBytes of them; whether it was cut.
std::pair<QString, bool> joinedPreview(std::span<const SharedText> parts, QStringView separator)
{
    QString out;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += separator;
            bytes += static_cast<std::size_t>(separator.size());
        }
        const std::string_view part = parts[i];
        // If the limit were 10, "abcd" and "efghij" joined by a space would need 4 + 1 + 6 = 11,
        // so the second part is cut to 5 bytes: "abcd efghi" and the ellipsis.
        if (bytes + part.size() > kPreviewBytes) {
            // A separator can push the count past the limit; without the min the unsigned
            // subtraction would wrap to a huge length. At limit 0 just the ellipsis is added.
            out += beginning(part, kPreviewBytes - std::min(bytes, kPreviewBytes));
            return {out, true};
        }
        out += text(part);
        bytes += part.size();
    }
    return {out, false};
}

QString number(std::int64_t value)
{
    return QString::number(static_cast<qlonglong>(value));
}

} // namespace

QString typeLine(const ESEvent& event)
{
    // An event without a type number still gets its line, with "?" in that place.
    const QString typeNumber = event.typeNumber ? number(*event.typeNumber) : QStringLiteral("?");
    return text(event.type) + QStringLiteral(" \u00b7 event_type ") + typeNumber + QStringLiteral(" \u00b7 ")
        + text(Palette::categoryStyle(event.category()).title);
}

QString summaryLine(const ESEvent& event)
{
    return text(ESCatalog::shared().summary(event.type));
}

QString timeLine(TimePoint time)
{
    const QLocale locale;
    QString timePattern = DisplayFormat::standardTimePattern(locale);
    // Seconds gain their milliseconds wherever the locale puts them.
    timePattern.replace(QStringLiteral("ss"), QStringLiteral("ss.zzz"));
    // The closing "t" is Qt's pattern letter for the time zone.
    const QString pattern = QStringLiteral("ddd, ") + DisplayFormat::abbreviatedDatePattern(locale)
        + QStringLiteral(", ") + timePattern + QStringLiteral(" t");
    return locale.toString(DisplayFormat::localDateTime(time), pattern);
}

// Three states: no recorded outcome gives no text at all, which is not the same as "Failed".
std::optional<QString> outcomeText(const ESEvent& event)
{
    if (!event.success)
        return std::nullopt;
    return *event.success ? QStringLiteral("Success") : QStringLiteral("Failed");
}

// Arguments win over the detail text, and an event with neither has no section. wholeCommandText
// makes the same choice and has to stay in step, or the whole text would not belong to the
// preview.
std::optional<CodeSection> commandSection(const ESEvent& event)
{
    if (!event.args.empty()) {
        auto [shown, cut] = joinedPreview(event.args, u" ");
        return CodeSection{event.type == "su" ? QStringLiteral("Arguments") : QStringLiteral("Command line"),
            std::move(shown), cut};
    }
    if (!event.detail.empty()) {
        // captureRow is used here just for its cutting; the key and the font flag are dropped.
        Row row = captureRow(QString(), event.detail, false);
        return CodeSection{QStringLiteral("Summary"), std::move(row.value), !row.whole.empty()};
    }
    return std::nullopt;
}

QString wholeCommandText(const ESEvent& event)
{
    if (!event.args.empty())
        return joined(event.args, u" ");
    return text(event.detail);
}

QString Row::wholeValue() const
{
    return whole.empty() ? value : text(whole);
}

// `index` counts from 0 and the ordinals from 1, so a second path of a type not named here is
// "Path 2". For the source and destination types every index after the first is the destination,
// so the order of the event's paths matters.
QString pathLabel(std::string_view type, std::size_t index)
{
    const QString ordinal = QString::number(static_cast<qulonglong>(index) + 1);
    if (type == "rename" || type == "copyfile" || type == "clone" || type == "link")
        return index == 0 ? QStringLiteral("Source") : QStringLiteral("Destination");
    if (type == "exec")
        return index == 0 ? QStringLiteral("Executable") : QStringLiteral("Script");
    if (type == "exchangedata")
        return QStringLiteral("File ") + ordinal;
    return index == 0 ? QStringLiteral("Path") : QStringLiteral("Path ") + ordinal;
}

// processCards handles an exec event with a target itself, so "exec" needs no case here.
QString targetTitle(std::string_view type)
{
    if (type == "fork")
        return QStringLiteral("Child");
    if (type == "authorization_petition" || type == "authorization_judgement")
        return QStringLiteral("Petitioner");
    if (type == "btm_launch_item_add" || type == "btm_launch_item_remove")
        return QStringLiteral("App");
    if (type == "tcc_modify")
        return QStringLiteral("Responsible");
    return QStringLiteral("Target");
}

std::vector<Row> detailRows(const ESEvent& event)
{
    std::vector<Row> rows;
    for (std::size_t i = 0; i < event.paths.size(); ++i)
        rows.push_back(captureRow(pathLabel(event.type, i), event.paths[i], true));
    if (event.username)
        rows.push_back(captureRow(QStringLiteral("User"), *event.username, false));
    if (event.targetUser) {
        // An event type the catalog does not know gives null and falls back to "Target user".
        const ESEventType* type = ESCatalog::shared().find(event.type);
        const bool account = type && type->category == ESCategory::account;
        rows.push_back(captureRow(
            account ? QStringLiteral("Account") : QStringLiteral("Target user"), *event.targetUser, false));
    }
    if (event.address)
        rows.push_back(captureRow(QStringLiteral("Source address"), *event.address, true));
    if (event.failureReason)
        rows.push_back(captureRow(QStringLiteral("Failure"), *event.failureReason, false));
    // A slash anywhere in the value is taken as the sign of a path and picks the monospaced font.
    for (const KV& field : event.fields)
        rows.push_back(captureRow(text(field.key), field.value, field.value.find('/') != std::string::npos));
    return rows;
}

std::vector<ProcessCardEntry> processCards(const ESEvent& event)
{
    std::vector<ProcessCardEntry> cards;
    // For an exec the target is the image now running and the process the one it replaced, so the
    // target comes first. The flag is set only on the replaced image.
    if (event.type == "exec" && event.target) {
        // The cards hold pointers into the event, not copies.
        cards.push_back({QStringLiteral("New image"), &*event.target, false});
        cards.push_back({QStringLiteral("Replaced image"), event.process.get(), true});
    } else {
        cards.push_back({QStringLiteral("Process"), event.process.get(), false});
        if (event.target)
            cards.push_back({targetTitle(event.type), &*event.target, false});
    }
    // A pid can be reused, so pidversion has to match as well before the two count as one process.
    // An instigator that is the process itself gets no second card. This needs event.process to be
    // set.
    if (event.instigator
        && (event.instigator->pid != event.process->pid
            || event.instigator->pidversion != event.process->pidversion))
        cards.push_back({QStringLiteral("Instigator"), &*event.instigator, false});
    return cards;
}

std::vector<Row> processRows(const ESProcessInfo& process, const UserResolver& users)
{
    std::vector<Row> rows;
    rows.push_back(captureRow(QStringLiteral("Executable"), process.path, true));
    rows.push_back({QStringLiteral("PID"),
        text(process.pidText()) + QStringLiteral("  (version ") + number(process.pidversion) + u')', false});
    QString parent = number(process.ppid);
    // The original parent is named only where it differs, for instance "1 (originally 812)" after
    // the first parent has exited.
    if (process.originalPPID != process.ppid)
        parent += QStringLiteral(" (originally ") + number(process.originalPPID) + u')';
    rows.push_back({QStringLiteral("Parent PID"), parent, false});
    // Like the real user below, this row is left out when it would repeat a value already shown.
    if (process.responsiblePID && *process.responsiblePID != process.pid)
        rows.push_back({QStringLiteral("Responsible PID"), number(*process.responsiblePID), false});
    rows.push_back({QStringLiteral("Effective user"),
        text(users.describe(process.euid)) + QStringLiteral(" / ") + text(users.describeGroup(process.egid)),
        false});
    if (process.ruid != process.euid)
        rows.push_back({QStringLiteral("Real user"), text(users.describe(process.ruid)), false});
    rows.push_back({QStringLiteral("Audit user"), text(users.describe(process.auid)), false});
    rows.push_back({QStringLiteral("Audit session"), number(process.asid), false});
    if (process.tty)
        rows.push_back(captureRow(QStringLiteral("TTY"), *process.tty, true));
    if (process.startTime)
        rows.push_back({QStringLiteral("Started"),
            DisplayFormat::abbreviatedDateStandardTime(*process.startTime), false});
    rows.push_back({QStringLiteral("Signer"), text(process.signerDescription()), false});
    // The signing ID keeps its row with a dash when there is none, while a missing team ID or
    // CDHash drops its row.
    rows.push_back(process.signingID ? captureRow(QStringLiteral("Signing ID"), *process.signingID, true)
                                     : Row{QStringLiteral("Signing ID"), QStringLiteral("\u2014"), true});
    if (process.teamID)
        rows.push_back(captureRow(QStringLiteral("Team ID"), *process.teamID, true));
    if (process.cdhash)
        rows.push_back(captureRow(QStringLiteral("CDHash"), *process.cdhash, true));
    rows.push_back({QStringLiteral("CS flags"), text(CSFlags::describe(process.csFlags)), true});
    return rows;
}

QString rawHeader(const ESEvent& event)
{
    return QStringLiteral("eslogger JSON (") + QString::number(static_cast<qulonglong>(event.raw.size()))
        + QStringLiteral(" bytes)");
}

// The first three are offered for every event; the other two only when there is something to copy.
std::vector<Copy> copyItems(const ESEvent& event)
{
    std::vector<Copy> items{Copy::json, Copy::line, Copy::summary};
    if (!event.args.empty())
        items.push_back(Copy::commandLine);
    if (!event.paths.empty())
        items.push_back(Copy::paths);
    return items;
}

QString copyTitle(Copy item)
{
    switch (item) {
    case Copy::json:
        return QStringLiteral("Copy as JSON");
    case Copy::line:
        return QStringLiteral("Copy eslogger Line");
    case Copy::summary:
        return QStringLiteral("Copy Summary");
    case Copy::commandLine:
        return QStringLiteral("Copy Command Line");
    case Copy::paths:
        return QStringLiteral("Copy Paths");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new one is left out.
    return {};
}

namespace {

// The event's bytes as read, turned into text by `make`, or why they are gone.
template <class Make> Copied fromRaw(const ESEvent& event, const Make& make)
{
    std::string error;
    const auto raw = RawJSON::read(event, &error);
    // A failed read hands its error text on as the reason, with no text to copy.
    if (!raw)
        return {std::nullopt, text(error)};
    // The view is turned into text within this statement, while `raw` still holds the bytes.
    return Copied::of(text(make(raw->view())));
}

} // namespace

Copied prettyRaw(const ESEvent& event)
{
    return fromRaw(event, [](std::string_view bytes) { return ESParser::prettyJSON(bytes); });
}

// JSON and line copies need the raw bytes and can come back with a reason instead of text; the
// others are built from the parsed event. Arguments and paths are joined whole here, without the
// preview limit.
Copied copyText(const ESEvent& event, Copy item, const UserResolver& users)
{
    switch (item) {
    case Copy::json:
        return prettyRaw(event);
    case Copy::line:
        // The line is the bytes as read, without reformatting; the lossy conversion deals with
        // bytes that are not valid UTF-8.
        return fromRaw(event, [](std::string_view bytes) { return UTF8::lossy(bytes); });
    case Copy::summary:
        return Copied::of(text(EventFormatter::text(event, users)));
    case Copy::commandLine:
        return Copied::of(joined(event.args, u" "));
    case Copy::paths:
        return Copied::of(joined(event.paths, u"\n"));
    }
    return {};
}

// Judges by the raw size alone, without reading the bytes, so it is cheap to ask before copyText.
// Exactly kPreviewBytes does not count as slow.
bool copyIsSlow(const ESEvent& event)
{
    // Every argument and path of an event is in its raw bytes too.
    return event.raw.size() > kPreviewBytes;
}

} // namespace InspectorText
