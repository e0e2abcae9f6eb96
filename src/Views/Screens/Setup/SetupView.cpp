/*
 * Shows the setup page: the machine's readiness, advice on access and live capture, and a terminal
 * command that follows the user's choices. The constructor builds the cards once and fills in the
 * command; the first show starts a check on a worker, and apply writes the answer into the rows
 * and notes. That answer stays in m_status, whose list of supported events narrows the command. A
 * change of preset, an edit of either field and an applied check therefore all end in
 * updateCommand, which builds the text anew from the current state.
 */
#include "Screens/Setup/SetupView.h"

#include "Components/Card.h"
#include "Components/CodeBox.h"
#include "Components/EventContextMenu.h"
#include "Components/ScreenParts.h"
#include "Components/Spinner.h"
#include "Components/SymbolLabel.h"
#include "Screens/Setup/SetupCommand.h"
#include "Style/Palette.h"
#include "Style/Typography.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using Typography::Style;

// Begins with "~/", which SetupCommand::outputArgument leaves outside any quotes, so the default
// leads to the desktop of whoever runs the command.
const QString kOutputPath = QStringLiteral("~/Desktop/es-capture.json");

// The switch has no default, so a compiler that checks enum switches can point out a preset added
// without a text. The empty text at the end is for a value that none of the cases names.
QString presetDescription(ESPreset preset)
{
    switch (preset) {
    case ESPreset::essentials:
        return QStringLiteral(
            "Everything the detection rules use: process lifecycle, file changes that matter, logins, "
            "privilege, accounts, persistence and privacy changes. Moderate volume.");
    case ESPreset::processes:
        return QStringLiteral(
            "Only process lifecycle and cross-process access. Low volume; ideal for building process trees.");
    case ESPreset::fileChanges:
        return QStringLiteral("Process lifecycle plus every file modification including writes and closes. "
                              "High volume on busy Macs.");
    case ESPreset::access:
        return QStringLiteral(
            "Logins, screen sharing, SSH, sudo/su, authorization, account and privacy changes.");
    case ESPreset::verbose:
        return QStringLiteral("Essentials plus opens, writes, memory maps and IPC. Very high volume \u2014 "
                              "use for short captures.");
    }
    return {};
}

// Read as Markdown by bullet, so a back quote or an asterisk in these texts acts as markup. A line
// can be added without changing a count, since bulletList takes the length from the array's type.
const QString kLiveBullets[] = {
    QStringLiteral("Asks for an administrator password each time, then runs this app's own binary as root in "
                   "helper mode."),
    QStringLiteral("The helper starts /usr/bin/eslogger with your chosen event types and pipes its output "
                   "through a private FIFO in your temporary folder."),
    QStringLiteral("eslogger stops when you stop the capture, close the FIFO or quit Quessabrin. Nothing is "
                   "installed or left running."),
    QStringLiteral("Quessabrin hides its own events (reading the FIFO, saving alerts) from the stream."),
};

// The back quotes around nettop make a code span, so that bullet shows two faces; if the span
// falls on the first line, BulletAligner has a difference to make up.
const QString kNoteBullets[] = {
    QStringLiteral("eslogger only supports NOTIFY events: it observes, it can't block. It automatically "
                   "ignores its own process group."),
    QStringLiteral(
        "Apple doesn't guarantee eslogger's JSON format across releases. Quessabrin reads fields by "
        "their es_message_t names and keeps the original JSON of every event, so nothing is lost if "
        "a field moves."),
    QStringLiteral(
        "ES reports the executable path, code-signing identity, parent and responsible process for "
        "every event, so process trees are complete even for processes started before the "
        "capture."),
    QStringLiteral(
        "There are no network connection events in Endpoint Security (only UNIX-domain sockets). Use "
        "a Network Extension or `nettop` for that."),
    QStringLiteral(
        "A native ES client (a System Extension) needs the "
        "com.apple.developer.endpoint-security.client entitlement from Apple. eslogger avoids that, "
        "which is why this app uses it."),
    QStringLiteral("--select limits eslogger to processes whose executable path starts with a prefix, e.g. "
                   "/bin/zsh or /Users/."),
};

// Keeps a bullet on its text's first baseline. The text's first line is as
// tall as its tallest face: a code span's monospaced one sits lower than the
// bullet's callout font, so the bullet moves down by the difference, for the
// width the text is laid out in.
class BulletAligner : public QObject {
public:
    // The text label is the parent, so the aligner is deleted with the label it watches. The mark
    // is only pointed to and has to live as long; in bullet both labels belong to the same row.
    BulletAligner(QLabel* mark, QLabel* text)
        : QObject(text)
        , m_mark(mark)
        , m_text(text)
    {
        text->installEventFilter(this);
        align();
    }

    // The filter runs before the label handles the event, but the new size or font is already in
    // place, so align measures with it. A new text alone brings neither event and would not
    // realign the bullet.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)
            align();
        // False lets the label go on to handle the event itself; true would keep the resize or
        // font change from it.
        return false;
    }

private:
    void align()
    {
        // With the text's baseline at 15.6 and a bullet ascent of 12, the difference of 3.6 rounds
        // to a top margin of 4. A bullet whose ascent is the larger gives a negative difference
        // and stays at 0, as the mark can only be moved down.
        const int top = std::max(0,
            static_cast<int>(
                std::lround(SetupView::firstBaseline(*m_text) - QFontMetricsF(m_mark->font()).ascent())));
        // A new margin makes the row lay itself out again, often from inside a resize, so it is
        // set only when the value differs.
        if (m_mark->contentsMargins().top() != top)
            m_mark->setContentsMargins(0, top, 0, 0);
    }

    QLabel* m_mark;
    QLabel* m_text;
};

// One bulleted note: the bullet in the secondary colour, then the fixed text
// as inline Markdown (a back-quoted word shows in code style).
QWidget* bullet(const QString& text, const QString& name, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* mark = new QLabel(QStringLiteral("\u2022"), row);
    mark->setTextFormat(Qt::PlainText);
    mark->setFont(Typography::font(Style::callout, row->font()));
    Palette::useSecondaryText(mark);
    auto* label = new QLabel(row);
    label->setObjectName(QStringLiteral("text"));
    // SetupView::firstBaseline chooses its parser by this format, so it has to be set explicitly
    // for the measured line to match the one on screen.
    label->setTextFormat(Qt::MarkdownText);
    label->setText(text);
    label->setWordWrap(true);
    label->setFont(Typography::font(Style::callout, row->font()));
    mark->setObjectName(QStringLiteral("bullet"));
    // Both labels are pinned to the top, so the margin on the bullet counts from the same edge as
    // the text's first line, even when the text wraps to several lines.
    layout->addWidget(mark, 0, Qt::AlignTop);
    layout->addWidget(label, 1, Qt::AlignTop);
    // Made last because it measures at once and needs the text, format and fonts in place. The
    // final width comes with the row's layout, and that resize measures again.
    new BulletAligner(mark, label);
    return row;
}

// Bullets closer together than a card's items, so they read as one list.
template <std::size_t N> QWidget* bulletList(const QString (&texts)[N], const QString& name, QWidget* parent)
{
    auto* list = new QWidget(parent);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (const QString& text : texts)
        column->addWidget(bullet(text, name, list));
    return list;
}

// Begins undecided and without text; setCheck fills in both when a check is applied. The text is
// selectable, so a path or version in it can be copied.
SymbolLabel* checkRow(const QString& name, QWidget* parent)
{
    SymbolLabel::Look look;
    look.selectable = true;
    auto* row = new SymbolLabel(QStringLiteral("info.circle"), QString(), look, parent);
    row->setObjectName(name);
    return row;
}

// A readiness row: the text verbatim, the symbol by the answer (yes, no, undecided).
void setCheck(SymbolLabel* row, std::optional<bool> ok, const QString& text)
{
    row->setText(text);
    if (!ok)
        row->setSymbol(QStringLiteral("info.circle"), Palette::Tint::secondary());
    else if (*ok)
        row->setSymbol(QStringLiteral("checkmark.circle.fill"), Palette::Tint::of(Palette::Named::green));
    else
        row->setSymbol(QStringLiteral("xmark.circle.fill"), Palette::Tint::of(Palette::Named::red));
}

// Comes without text: the ad-hoc note gets a fixed one in buildAccessCard, the location note gets
// its own in apply, where the app's path is known.
SymbolLabel* note(const QString& symbol, const QString& name, QWidget* parent)
{
    SymbolLabel::Look look;
    look.style = Style::caption;
    look.textTint = Palette::Tint::secondary();
    auto* label = new SymbolLabel(symbol, QString(), look, parent);
    label->setObjectName(name);
    return label;
}

} // namespace

SetupView::SetupView(AppServices& services, QWidget* parent)
    : SetupView(services, ESSystemStatus::defaultTools(), parent)
{ }

// The services argument is unnamed because nothing here uses it. The screen works from `tools`
// alone and keeps them, so each recheck asks the same ones.
SetupView::SetupView(AppServices&, ESSystemStatus::Tools tools, QWidget* parent)
    : ScreenView(parent)
    , m_tools(std::move(tools))
{
    setObjectName(QStringLiteral("setup"));
    setNavigationTitle(QStringLiteral("ES Setup"));
    // Connected before any check can start, so the first one's end is reported too. The signal
    // carries true only for an outcome of applied, false for any other.
    m_check.onSettled([this](JobOutcome outcome) { emit checkFinished(outcome == JobOutcome::applied); });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // A scroll area is not an item view, so ScreenView gives it the focus and leaves out its
    // handling of current rows; the arrow keys then scroll the page.
    setMainView(scroll);
    scroll->setObjectName(QStringLiteral("setup.scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width, which is what makes the long labels wrap. With the
    // horizontal bar off, text wider than the viewport could not be reached otherwise.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the bar always there, the width left for the page does not depend on its height. A bar
    // that came and went would rewrap the texts, change the height and so affect itself.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll);

    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("setup.page"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(buildHeader(page));
    column->addWidget(buildStatusCard(page));
    auto* pair = new QHBoxLayout;
    pair->setSpacing(16);
    // Equal stretch gives both cards half the width, and the top alignment lets each keep its own
    // height instead of growing to match the taller one.
    pair->addWidget(buildAccessCard(page), 1, Qt::AlignTop);
    pair->addWidget(buildLiveCard(page), 1, Qt::AlignTop);
    column->addLayout(pair);
    column->addWidget(buildCommandCard(page));
    column->addWidget(buildNotesCard(page));
    column->addStretch(1);
    // Handed over once its layout is set, as QScrollArea requires for the page to be sized and
    // shown properly.
    scroll->setWidget(page);
    // Has to follow buildCommandCard, which makes the fields this reads and the description and
    // box it writes. No check has answered yet, so the preset's names go in unfiltered.
    updateCommand();
}

SetupView::~SetupView() = default;

// QLabel does not give out its own text layout, so the same text, format, font and width are laid
// out again in a separate document. The result counts down from the label's top edge, contents
// margin included, and so fits a label whose text starts at the top.
double SetupView::firstBaseline(const QLabel& label)
{
    QTextDocument document;
    document.setDefaultFont(label.font());
    if (label.textFormat() == Qt::MarkdownText)
        document.setMarkdown(label.text());
    else if (label.textFormat() == Qt::RichText)
        document.setHtml(label.text());
    else
        document.setPlainText(label.text());
    // A label lays its document out without a frame margin.
    QTextFrameFormat frame = document.rootFrame()->frameFormat();
    // Done after the text is in, since filling a QTextDocument makes its root frame anew with the
    // default margin, which would push the baseline down.
    frame.setMargin(0);
    document.rootFrame()->setFrameFormat(frame);
    const int width = label.contentsRect().width();
    // The width decides which words share the first line: a code span that wraps to the second
    // line must not lower the first. A label without a width yet is measured unwrapped, which -1
    // stands for.
    document.setTextWidth(width > 0 ? width : -1);
    const QTextBlock block = document.firstBlock();
    // Asking for the block's rectangle makes the document lay itself out, so this has to come
    // before the lines are counted and read below.
    const QRectF box = document.documentLayout()->blockBoundingRect(block);
    // Without a laid-out line, the answer is the baseline that a single line in the label's own
    // font would have.
    if (!block.layout() || block.layout()->lineCount() == 0)
        return label.contentsMargins().top() + QFontMetricsF(label.font()).ascent();
    const QTextLine line = block.layout()->lineAt(0);
    // The line's y is relative to its block and the block's top to the document, so both are
    // added: a margin of 2, a block at 0, a line at 0 and an ascent of 13 give 15.
    return label.contentsMargins().top() + box.top() + line.y() + line.ascent();
}

// Built at the first call and kept until the program ends, so the returned reference stays valid
// for callers.
const QUrl& SetupView::fullDiskAccessSettings()
{
    static const QUrl url(
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"));
    return url;
}

QWidget* SetupView::buildHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel* title
        = ScreenParts::plainLabel(QStringLiteral("Endpoint Security setup"), Style::largeTitle, header);
    title->setObjectName(QStringLiteral("setup.title"));
    title->setFont(Typography::weighted(title->font(), QFont::Bold));
    column->addWidget(title);
    QLabel* intro = ScreenParts::plainLabel(
        QStringLiteral(
            "Quessabrin reads events from Apple's eslogger, the command-line Endpoint Security client "
            "built into macOS 13 and later. It can open captures you record yourself, or run "
            "eslogger for you from Live Monitor."),
        Style::body, header);
    intro->setObjectName(QStringLiteral("setup.intro"));
    Palette::useSecondaryText(intro);
    column->addWidget(intro);
    return header;
}

QWidget* SetupView::buildStatusCard(QWidget* parent)
{
    auto* card = new Card(QStringLiteral("This Mac"), QStringLiteral("desktopcomputer"), parent);
    card->setObjectName(QStringLiteral("setup.status"));
    // The order of the pages matters: the spinner becomes page 0 and the rows page 1, the index
    // apply turns to. Nothing turns back to page 0 afterwards.
    m_statusPages = new QStackedWidget(card);
    m_statusPages->setObjectName(QStringLiteral("setup.status.pages"));

    auto* waiting = new QWidget(m_statusPages);
    auto* waitingRow = new QHBoxLayout(waiting);
    waitingRow->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new Spinner(16, waiting);
    spinner->setObjectName(QStringLiteral("setup.status.spinner"));
    waitingRow->addWidget(spinner, 0, Qt::AlignLeft | Qt::AlignTop);
    m_statusPages->addWidget(waiting);

    auto* result = new QWidget(m_statusPages);
    result->setObjectName(QStringLiteral("setup.status.result"));
    auto* row = new QHBoxLayout(result);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    auto* checks = new QVBoxLayout;
    checks->setSpacing(6);
    m_esloggerRow = checkRow(QStringLiteral("setup.check.eslogger"), result);
    m_typesRow = checkRow(QStringLiteral("setup.check.types"), result);
    m_accessRow = checkRow(QStringLiteral("setup.check.access"), result);
    m_sipRow = checkRow(QStringLiteral("setup.check.sip"), result);
    for (SymbolLabel* check : {m_esloggerRow, m_typesRow, m_accessRow, m_sipRow})
        checks->addWidget(check);
    row->addLayout(checks, 1);
    // Part of the result page, so it can be clicked only once a check has been applied; the first
    // check comes from showEvent.
    auto* recheckButton = new QPushButton(QStringLiteral("Re-check"), result);
    recheckButton->setObjectName(QStringLiteral("setup.recheck"));
    // Never disabled: a check in progress leaves the old rows, and the newest check wins.
    connect(recheckButton, &QPushButton::clicked, this, &SetupView::recheck);
    row->addWidget(recheckButton, 0, Qt::AlignTop);
    m_statusPages->addWidget(result);
    card->addWidget(m_statusPages);
    return card;
}

QWidget* SetupView::buildAccessCard(QWidget* parent)
{
    auto* card = new Card(QStringLiteral("Full Disk Access"), QStringLiteral("lock.shield"), parent);
    card->setObjectName(QStringLiteral("setup.access"));
    QLabel* text = ScreenParts::plainLabel(
        QStringLiteral(
            "Every Endpoint Security client needs its responsible process to hold Full Disk Access. "
            "When Quessabrin runs eslogger, that's Quessabrin; when you run it in Terminal, it's "
            "Terminal."),
        Style::callout, card);
    Palette::useSecondaryText(text);
    card->addWidget(text);

    auto* buttons = new QWidget(card);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    auto* open = new QPushButton(QStringLiteral("Open Full Disk Access Settings"), buttons);
    open->setObjectName(QStringLiteral("setup.openSettings"));
    // openURL, when set, takes the place of the desktop service. It is tested at each click, so it
    // may be set or changed after the screen is built; reveal works the same way below.
    connect(open, &QPushButton::clicked, this, [this] {
        if (openURL)
            openURL(fullDiskAccessSettings());
        else
            QDesktopServices::openUrl(fullDiskAccessSettings()); // its result is not reported
    });
    auto* revealButton = new QPushButton(QStringLiteral("Reveal Quessabrin"), buttons);
    revealButton->setObjectName(QStringLiteral("setup.reveal"));
    revealButton->setToolTip(
        QStringLiteral("Drag the app into the Full Disk Access list, or use the + button there"));
    connect(revealButton, &QPushButton::clicked, this, [this] {
        // This is the running executable itself, which in an app bundle lies inside
        // Contents/MacOS, not the bundle's own folder.
        const QString self = QCoreApplication::applicationFilePath();
        if (reveal)
            reveal(self);
        else
            EventContextMenu::revealInFileManager(self);
    });
    row->addWidget(open);
    row->addWidget(revealButton);
    row->addStretch(1);
    card->addWidget(buttons);

    m_adhocNote = note(QStringLiteral("info.circle"), QStringLiteral("setup.note.adhoc"), card);
    m_adhocNote->setText(QStringLiteral(
        "This build is ad-hoc signed, so macOS ties the permission to this exact build. After rebuilding or "
        "updating, remove and re-add Quessabrin in the list."));
    // Hidden until apply knows how the app is signed, so the note makes no claim before a check
    // has answered.
    m_adhocNote->hide();
    card->addWidget(m_adhocNote);
    m_locationNote = note(QStringLiteral("folder"), QStringLiteral("setup.note.location"), card);
    m_locationNote->hide();
    card->addWidget(m_locationNote);
    return card;
}

QWidget* SetupView::buildLiveCard(QWidget* parent)
{
    auto* card = new Card(QStringLiteral("Live capture from Quessabrin"),
        QStringLiteral("dot.radiowaves.left.and.right"), parent);
    card->setObjectName(QStringLiteral("setup.live"));
    // The bullets of a list share one object name, so a lookup by that name has to expect several
    // widgets.
    card->addWidget(bulletList(kLiveBullets, QStringLiteral("setup.live.bullet"), card));
    return card;
}

QWidget* SetupView::buildCommandCard(QWidget* parent)
{
    auto* card = new Card(QStringLiteral("Capture in Terminal"), QStringLiteral("terminal"), parent);
    card->setObjectName(QStringLiteral("setup.terminal"));

    auto* pickerRow = new QWidget(card);
    auto* pickerLayout = new QHBoxLayout(pickerRow);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(8);
    auto* pickerLabel = new QLabel(QStringLiteral("Events"), pickerRow);
    pickerLabel->setTextFormat(Qt::PlainText);
    m_presetPicker = new QComboBox(pickerRow);
    m_presetPicker->setObjectName(QStringLiteral("setup.preset"));
    // Added in the order of kAllPresets, because the handler below uses the picker's index
    // directly as an index into that array.
    for (ESPreset preset : kAllPresets) {
        // A string_view need not end in a null character, so its size is passed along with the
        // data.
        const std::string_view title = rawValue(preset);
        m_presetPicker->addItem(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    }
    // Leaves the picker what the row's 360 has over after the label and the spacing: a label 42
    // wide gives 360 - 42 - 8 = 310. The 8 repeats the layout's spacing and has to change with it.
    m_presetPicker->setMaximumWidth(360 - pickerLabel->sizeHint().width() - 8);
    m_presetPicker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pickerLabel->setBuddy(m_presetPicker);
    pickerLayout->addWidget(pickerLabel);
    pickerLayout->addWidget(m_presetPicker, 1);
    pickerRow->setMaximumWidth(360);
    card->addWidget(pickerRow);

    m_presetDescription = ScreenParts::plainLabel(QString(), Style::callout, card);
    m_presetDescription->setObjectName(QStringLiteral("setup.presetDescription"));
    Palette::useSecondaryText(m_presetDescription);
    card->addWidget(m_presetDescription);
    // Connected after the items are in: the first addItem moves the index from -1 to 0, and
    // updateCommand would then reach for fields and a box not made yet. As that move goes unheard,
    // m_preset must start as the first of kAllPresets for the picker and the command to agree.
    connect(m_presetPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 means that no item is current; the last preset then stays in force.
        if (index >= 0 && index < static_cast<int>(kAllPresets.size()))
            m_preset = kAllPresets[static_cast<std::size_t>(index)];
        updateCommand();
    });

    auto* fields = new QWidget(card);
    auto* fieldRow = new QHBoxLayout(fields);
    fieldRow->setContentsMargins(0, 0, 0, 0);
    // The default goes in through the constructor, before textChanged is connected, so it starts
    // no update while m_commandBox is still to be made.
    m_outputField = new QLineEdit(kOutputPath, fields);
    m_outputField->setObjectName(QStringLiteral("setup.output"));
    m_outputField->setPlaceholderText(QStringLiteral("Output file"));
    m_outputField->setMaximumWidth(320);
    m_selectField = new QLineEdit(fields);
    m_selectField->setObjectName(QStringLiteral("setup.select"));
    m_selectField->setPlaceholderText(QStringLiteral("--select path prefix (optional)"));
    m_selectField->setMaximumWidth(260);
    for (QLineEdit* field : {m_outputField, m_selectField}) {
        field->setClearButtonEnabled(false);
        // textChanged also reports a text set by code, where textEdited would report only typing,
        // so the command follows both.
        connect(field, &QLineEdit::textChanged, this, &SetupView::updateCommand);
        fieldRow->addWidget(field, 1);
    }
    fieldRow->addStretch(0);
    card->addWidget(fields);

    m_commandBox = new CodeBox(QString(), Typography::monospaced(Style::callout, font()), 12, card);
    m_commandBox->setObjectName(QStringLiteral("setup.command"));
    card->addWidget(m_commandBox);

    auto* copyRow = new QWidget(card);
    auto* copyLayout = new QHBoxLayout(copyRow);
    copyLayout->setContentsMargins(0, 0, 0, 0);
    auto* copy = new QPushButton(QStringLiteral("Copy Command"), copyRow);
    copy->setObjectName(QStringLiteral("setup.copy"));
    // copyCommand builds the text again from the fields and does not read the box, so what is
    // copied does not depend on how the box shows it.
    connect(copy, &QPushButton::clicked, this, &SetupView::copyCommand);
    copyLayout->addWidget(copy);
    QLabel* hint = ScreenParts::plainLabel(
        QStringLiteral(
            "Press \u2303C to stop, then open the file here (\u2318O) or drop it on the window. Terminal "
            "needs Full Disk Access too."),
        Style::caption, copyRow);
    hint->setObjectName(QStringLiteral("setup.copyHint"));
    Palette::useSecondaryText(hint);
    copyLayout->addWidget(hint, 1);
    card->addWidget(copyRow);
    return card;
}

QWidget* SetupView::buildNotesCard(QWidget* parent)
{
    auto* card = new Card(QStringLiteral("Good to know"), QStringLiteral("info.circle"), parent);
    card->setObjectName(QStringLiteral("setup.notes"));
    card->addWidget(bulletList(kNoteBullets, QStringLiteral("setup.notes.bullet"), card));
    return card;
}

void SetupView::showEvent(QShowEvent* event)
{
    ScreenView::showEvent(event);
    // The check waits for the first show, so building the screen starts no tools. Later shows keep
    // the old answer, and a new one then takes a call to recheck.
    if (!m_checkedOnce) {
        m_checkedOnce = true;
        recheck();
    }
}

void SetupView::recheck()
{
    // Set here too, so a recheck called before the screen was ever shown counts as the first, and
    // showEvent does not start another.
    m_checkedOnce = true;
    // Copied, like the tools in the worker's lambda: the worker then reads no member of the
    // screen, and the row names the path this very check was given.
    const QString eslogger = m_tools.eslogger;
    // The check runs tools on a worker; its result comes back here, or is
    // dropped with this screen. Every check reports its end, applied or not.
    m_check.start([tools = m_tools] { return ESSystemStatus::gather(tools); },
        [this, eslogger](ESSystemStatus status) { apply(std::move(status), eslogger); });
}

void SetupView::apply(ESSystemStatus status, const QString& eslogger)
{
    // Stored before anything else, because updateCommand at the end reads the supported events
    // from m_status. The reference below refers to this stored copy, as `status` has been moved
    // from.
    m_status = std::move(status);
    const ESSystemStatus& s = *m_status;
    setCheck(m_esloggerRow, s.esloggerPresent,
        s.esloggerPresent ? QStringLiteral("eslogger found at ") + eslogger
                          : QStringLiteral("eslogger not found (needs macOS 13 or later)"));
    // An empty list counts as a no and shows a count of 0. For the command the same empty list
    // means no filter, so it still names all the preset's events.
    setCheck(m_typesRow, !s.supportedEvents.isEmpty(),
        QString::number(s.supportedEvents.size()) + QStringLiteral(" event types supported on ")
            + s.osVersion);
    // Three answers are possible: `!s.fullDiskAccess` asks whether there is an answer at all, and
    // only then does `*s.fullDiskAccess` read it. A stored false is therefore a definite no, not
    // the unknown case.
    setCheck(m_accessRow, s.fullDiskAccess,
        !s.fullDiskAccess ? QStringLiteral("Full Disk Access status unknown")
            : *s.fullDiskAccess
            ? QStringLiteral("Quessabrin has Full Disk Access")
            : QStringLiteral(
                "Quessabrin does not have Full Disk Access \u2014 live capture will be refused"));
    // No verdict is passed on SIP: the row keeps the neutral symbol whatever the status text says.
    setCheck(
        m_sipRow, std::nullopt, s.sipStatus.isEmpty() ? QStringLiteral("SIP status unknown") : s.sipStatus);
    // Turned only now, with the rows filled, so the first answer replaces the spinner without a
    // moment of empty rows.
    m_statusPages->setCurrentIndex(1);
    m_adhocNote->setVisible(s.appIsAdhoc);
    m_locationNote->setText(QStringLiteral("Running from ") + s.appPath
        + QStringLiteral(". Grant access to the copy you actually use \u2014 ideally in /Applications."));
    // Set from each answer in both directions, as for the ad-hoc note, so a later check can hide a
    // note that an earlier one showed.
    m_locationNote->setVisible(!s.appInApplications);
    // The new list can shorten the command on screen: of three preset names with two supported,
    // two remain.
    updateCommand();
}

// Until a check has been applied the list is empty, which SetupCommand::command takes as no
// filter, so there is a command to copy from the start. The fields are passed on exactly as typed;
// the quoting happens there.
QString SetupView::command() const
{
    const QStringList supported = m_status ? m_status->supportedEvents : QStringList();
    return SetupCommand::command(m_preset, supported, m_selectField->text(), m_outputField->text());
}

// The one place that writes the description and the box, so both always stem from the same preset.
// An edit of a field merely sets the same description again.
void SetupView::updateCommand()
{
    m_presetDescription->setText(presetDescription(m_preset));
    m_commandBox->setText(command());
}

void SetupView::copyCommand() const
{
    ScreenParts::copyPlainText(command());
}
