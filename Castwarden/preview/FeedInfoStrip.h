// The box under the update window: feed URL, fetch time, feed size, copy button and the app's note.
#pragma once

#include "Castwarden/preview/SparklePreviewPane.h"
#include "Castwarden/ui/PlainLabel.h"
#include "Castwarden/ui/RoundedBox.h"

namespace Castwarden {

class FeedInfoStrip : public ui::RoundedBox {
    Q_OBJECT

public:
    explicit FeedInfoStrip(QWidget* parent = nullptr);
    void setModel(const FeedInfoStripModel& model);
    const FeedInfoStripModel& model() const { return m_model; }

signals:
    void copyFeedURLRequested(const QString& url);

private:
    FeedInfoStripModel m_model;
    ui::PlainLabel* m_feedURL;
    ui::PlainLabel* m_responseTime;
    ui::PlainLabel* m_feedSize;
    QWidget* m_notesLine;
    ui::PlainLabel* m_notes;
};

} // namespace Castwarden
