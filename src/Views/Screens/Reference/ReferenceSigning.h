#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

// The "Code Signing" page of the reference: the five signer classes with what
// each means (never filtered) and the named code-signing flag bits, which a
// search narrows by name. The flags card keeps its title when nothing matches.
// GUI thread.
class ReferenceSigningPage : public QWidget {
    Q_OBJECT

public:
    explicit ReferenceSigningPage(QWidget* parent = nullptr);

    void setSearch(const QString& search);
    // The names of the flag rows shown, in order.
    QStringList shownFlags() const;

private:
    QWidget* buildSigners();
    QWidget* buildFlags();

    std::vector<QWidget*> m_flagRows; // in the flag table's order
};
