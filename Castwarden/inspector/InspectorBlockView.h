// The renderer of an inspector tab: draws its blocks into a scroll area and updates them in place.
#pragma once

#include "Castwarden/inspector/InspectorModel.h"

#include "Castwarden/ui/ScrollArea.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace Castwarden {

class CommandTable;

namespace Inspector {

// Shows one tab's blocks. A block or row drawn like the one shown in its place keeps its widgets and
// takes the new texts and states; only those that differ are made anew.
class InspectorBlockView : public UI::ScrollArea {
    Q_OBJECT

public:
    // `spacing` separates the blocks; `commands` serves the buttons that run a window command.
    InspectorBlockView(const QString& name, int spacing, CommandTable& commands, QWidget* parent = nullptr);
    ~InspectorBlockView() override;

    // Shows `blocks` as the view of `identity` (a release). Another identity starts at the top, as a
    // new page would; the same one keeps the reader's place and a caret in the key field.
    void setBlocks(Blocks blocks, const QString& identity);
    const std::optional<Blocks>& blocks() const { return m_blocks; }
    const QString& identity() const { return m_identity; }
    // Makes every block anew on the next setBlocks (after an appearance change).
    void forgetDrawing();

    // The text the public-key field starts with whenever one is made.
    void setKeyFieldText(const QString& text) { m_keyFieldText = text; }

signals:
    void copyRequested(const QString& title, const QString& value);
    void manualKeyEdited(const QString& text);

private:
    // A block or row on screen, and how it takes the values of one drawn alike; the update tells
    // whether it had to make widgets of its own.
    template <typename T> struct Drawn {
        QWidget* widget = nullptr;
        std::function<bool(const T& shown, const T& next)> update;
    };
    using DrawnRow = Drawn<Row>;

    // Makes `layout` show `next` in place of `shown` (nothing yet: null), keeping what it can; true
    // when widgets were made or went.
    template <typename T>
    bool reconcile(QVBoxLayout& layout, std::vector<Drawn<T>>& drawn, const std::vector<T>* shown,
                   const std::vector<T>& next);
    Drawn<Block> make(const Block& block);
    Drawn<Block> section(const Section& section);
    static Drawn<Block> summaryPills(const SummaryPills& pills);
    Drawn<Block> actionBlock(const ActionBlock& actions);
    static Drawn<Block> finding(const Finding& finding);
    DrawnRow make(const Row& row);
    static DrawnRow keyValue(const KeyValue& row);
    DrawnRow copyableValue(const CopyableValue& row);
    static DrawnRow note(const Note& row);
    static DrawnRow deltaBlock(const DeltaBlock& deltas);
    DrawnRow keyEntry();
    DrawnRow eddsaVerification(const EdDSAVerification& verification);

    CommandTable& m_commands;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout = nullptr;
    std::optional<Blocks> m_blocks;
    std::vector<Drawn<Block>> m_drawn;
    QString m_identity;
    QString m_keyFieldText;
    QPointer<QLineEdit> m_keyField;
};

} // namespace Inspector
} // namespace Castwarden
