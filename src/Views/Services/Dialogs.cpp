#include "Services/Dialogs.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>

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

class PlatformDialogs final : public Dialogs {
public:
    void chooseFiles(
        QWidget* parent, const OpenRequest& request, std::function<void(const QStringList&)> chosen) override
    {
        auto* dialog = new QFileDialog(parent, request.title);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        // Qt's own dialog, so the message can sit in it: a line below the
        // file list, as the chooser has no message line of its own.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
            auto* message = new QLabel(request.message, dialog);
            message->setObjectName(QStringLiteral("chooser.message"));
            message->setTextFormat(Qt::PlainText);
            message->setWordWrap(true);
            grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
        }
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

    void showError(QWidget* parent, const QString& text) override
    {
        auto* box = new QMessageBox(
            QMessageBox::Warning, QStringLiteral("Quessabrin"), text, QMessageBox::Ok, parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setTextFormat(Qt::PlainText);
        box->open();
    }
};

} // namespace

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
