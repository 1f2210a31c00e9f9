// A paint device that draws nothing and keeps what was painted on it: the texts with their font
// families, and how many images. For tests of what a widget or symbol draws as text.
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTextItem>

#include <climits>
#include <vector>

namespace CastwardenTest {

class RecordingPaintDevice final : public QPaintDevice {
public:
    struct Text {
        QString text;
        QString family;
    };

    explicit RecordingPaintDevice(QSize size = QSize(64, 64)) : m_size(size) {}
    // m_engine is mutable because Qt asks for the engine through a const method but draws through
    // it.
    QPaintEngine* paintEngine() const override { return &m_engine; }

    const std::vector<Text>& drawnTexts() const { return m_engine.texts; }
    // The texts drawn in any family but `leftOut`.
    QStringList texts(const QString& leftOut = {}) const {
        // With an empty `leftOut` every text is kept; with "Symbols", a "Symbols" text is dropped
        // and an "Arial" one kept.
        QStringList texts;
        for (const Text& drawn : m_engine.texts)
            if (leftOut.isEmpty() || drawn.family != leftOut)
                texts << drawn.text;
        return texts;
    }
    int images() const { return m_engine.images; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // Millimetres at 96 dpi, width × 25.4 / 96, in integers: 64 pixels give 16256 / 960 =
            // 16 mm.
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            // The colour count and the depth of 32 describe a true-colour device.
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // A ratio of 1, in the scaled form that this metric reports.
            return int(devicePixelRatioFScale());
        }
        // Metrics not listed above read as zero.
        return 0;
    }

private:
    class Recorder final : public QPaintEngine {
    public:
        // Claiming every feature lets QPainter pass text and images to this engine as they are
        // rather than emulating them.
        Recorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
        std::vector<Text> texts;
        int images = 0;

        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        // Only text and the two image kinds are recorded; every other primitive is accepted and
        // dropped.
        void drawTextItem(const QPointF&, const QTextItem& item) override {
            texts.push_back({item.text(), item.font().family()});
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { ++images; }
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
            ++images;
        }
        void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        void drawRects(const QRectF*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawEllipse(const QRectF&) override {}
        // User marks an engine of a type Qt does not define itself.
        Type type() const override { return QPaintEngine::User; }
    };

    QSize m_size;
    mutable Recorder m_engine;
};

} // namespace CastwardenTest
