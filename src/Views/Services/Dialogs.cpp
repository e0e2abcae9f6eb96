#include "Services/Dialogs.h"

#include "Components/ScreenParts.h"

#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QSettings>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <initializer_list>

namespace {

// A line below the file list of Qt's own dialog, as the save chooser has no
// message line of its own.
void addMessage(QFileDialog& dialog, const QString& text)
{
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid)
        return;
    auto* message = new QLabel(text, &dialog);
    message->setObjectName(QStringLiteral("chooser.message"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
}

// "md" of "Markdown (*.md)": the first extension a name filter offers.
QString firstSuffix(const QString& nameFilter)
{
    const qsizetype start = nameFilter.indexOf(QStringLiteral("*."));
    if (start < 0)
        return {};
    qsizetype end = start + 2;
    while (end < nameFilter.size() && nameFilter[end] != u' ' && nameFilter[end] != u')')
        ++end;
    return nameFilter.mid(start + 2, end - start - 2);
}

// Where the capture chooser's size and columns are kept between runs.
const QString kChooserSize = QStringLiteral("chooser.open.size");
const QString kChooserState = QStringLiteral("chooser.open.state");

// The widest of `samples` in the view's font, with the cell's margins.
int widest(const QWidget& view, std::initializer_list<QString> samples)
{
    const QFontMetrics metrics(view.font());
    int width = 0;
    for (const QString& sample : samples)
        width = std::max(width, metrics.horizontalAdvance(sample));
    return width + 2 * view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 16;
}

// The file list's columns wide enough for what they show of captures: a name
// of 40 characters, a size in bytes or KiB to GiB, the file type's name, and
// a date with seconds, in the forms the list writes them.
void fitColumns(QFileDialog& dialog)
{
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list)
        return;
    QHeaderView* header = list->header();
    const QDateTime sample(QDate(2026, 12, 28), QTime(22, 58, 58));
    header->resizeSection(0, widest(*list, {QString(40, QLatin1Char('x'))}));
    header->resizeSection(1,
        widest(*list,
            {QStringLiteral("1023 bytes"), QStringLiteral("1,023.99 KiB"), QStringLiteral("1,023.99 GiB"),
                QStringLiteral("1,023.99 MB")}));
    header->resizeSection(2,
        widest(*list,
            {QStringLiteral("plain text document"), QStringLiteral("JSON document"),
                QStringLiteral("Markdown document"), QStringLiteral("application/x-ndjson")}));
    header->resizeSection(3,
        widest(*list,
            {QLocale::system().toString(sample, QLocale::ShortFormat),
                QLocale().toString(sample, QLocale::ShortFormat), QStringLiteral("28 Dec 2026 22:58:58"),
                QStringLiteral("12/28/26 10:58:58 PM")}));
}

// Room for the places beside a file list whose columns all show whole, and
// for about sixteen rows.
QSize wholeColumnsSize(QFileDialog& dialog)
{
    QSize size(900, 560);
    const auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    const auto* places = dialog.findChild<QWidget*>(QStringLiteral("sidebar"));
    if (list && places) {
        int columns = 0;
        for (int column = 0; column < list->header()->count(); ++column)
            if (!list->header()->isSectionHidden(column))
                columns += list->header()->sectionSize(column);
        const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
        // The dialog's margins, the splitter's handle and the frames.
        constexpr int kChrome = 60;
        size.setWidth(std::max(size.width(), places->sizeHint().width() + columns + scrollBar + kChrome));
    }
    return size;
}

class PlatformDialogs final : public Dialogs {
public:
    void chooseFiles(
        QWidget* parent, const OpenRequest& request, std::function<void(const QStringList&)> chosen) override
    {
        auto* dialog = new QFileDialog(parent, request.title);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        configureOpen(*dialog, request, std::make_shared<QSettings>());
        QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
            [chosen = std::move(chosen)](const QStringList& files) { chosen(files); });
        dialog->open();
    }

    void chooseSavePath(
        QWidget* parent, const SaveRequest& request, std::function<void(const QString&)> chosen) override
    {
        auto* dialog = new QFileDialog(parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        configureSave(*dialog, request);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
            [chosen = std::move(chosen)](const QString& file) { chosen(file); });
        dialog->open();
    }

    void showError(QWidget* parent, const QString& text) override { ScreenParts::showError(parent, text); }
};

} // namespace

void Dialogs::configureOpen(
    QFileDialog& dialog, const OpenRequest& request, std::shared_ptr<QSettings> settings)
{
    dialog.setWindowTitle(request.title);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own dialog, so the message can sit in it: a line below the file
    // list, as the chooser has no message line of its own.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    addMessage(dialog, request.message);
    dialog.setViewMode(QFileDialog::Detail);

    const QByteArray state = settings->value(kChooserState).toByteArray();
    if (state.isEmpty() || !dialog.restoreState(state))
        fitColumns(dialog);
    const QSize remembered = settings->value(kChooserSize).toSize();
    dialog.resize(remembered.isValid() && !remembered.isEmpty() ? remembered : wholeColumnsSize(dialog));
    // However it closes (chosen or cancelled), as the user left it.
    QObject::connect(&dialog, &QDialog::finished, &dialog, [&dialog, settings] {
        settings->setValue(kChooserSize, dialog.size());
        settings->setValue(kChooserState, dialog.saveState());
    });
}

void Dialogs::configureSave(QFileDialog& dialog, const SaveRequest& request)
{
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.message.isEmpty())
        dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!request.nameFilters.isEmpty()) {
        dialog.setNameFilters(request.nameFilters);
        dialog.setDefaultSuffix(firstSuffix(request.nameFilters.front()));
    }
    dialog.selectFile(request.suggestedName);
    if (!request.message.isEmpty())
        addMessage(dialog, request.message);
}

Dialogs& Dialogs::platform()
{
    static PlatformDialogs dialogs;
    return dialogs;
}
