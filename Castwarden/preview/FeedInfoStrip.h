// The box under the update window: feed URL, fetch time, feed size, copy button and the app's note.
#pragma once

#include "Castwarden/preview/SparklePreviewPane.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/RoundedBox.h"

namespace Castwarden {

class FeedInfoStrip : public UI::RoundedBox {
    Q_OBJECT

public:
    explicit FeedInfoStrip(QWidget* parent = nullptr);
    void setModel(const FeedInfoStripModel& model);
    const FeedInfoStripModel& model() const { return m_model; }

signals:
    void copyFeedURLRequested(const QString& url);

private:
    FeedInfoStripModel m_model;
    UI::PlainLabel* m_feedURL;
    UI::PlainLabel* m_responseTime;
    UI::PlainLabel* m_feedSize;
    QWidget* m_notesLine;
    UI::PlainLabel* m_notes;
};

} // namespace Castwarden
