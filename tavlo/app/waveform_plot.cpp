/*
 * Draws two waveforms, one above the other, into an image in memory and saves it as PNG.
 * writeWaveformPlot sets the fonts, works out the common duration and the two plot rectangles, and
 * calls drawLane for each. drawLane paints in layers: title, background, amplitude grid, envelope,
 * then frame and time ticks, so the waveform covers the grid. envelope reduces the samples to one
 * low and high value per pixel column, and tickStep picks round intervals for the time labels.
 */
#include "waveform_plot.h"

#include <algorithm>
#include <cmath>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

namespace {
constexpr int imageWidth = 1400;
constexpr int imageHeight = 760;
constexpr int marginLeft = 80;
constexpr int marginRight = 30;
constexpr int headingHeight = 50;
constexpr int laneTitleHeight = 28;
constexpr int axisHeight = 42; // tick labels and the axis title under each lane
constexpr int laneGap = 16;

struct ColumnRange {
    float low = 0.0f;
    float high = 0.0f;
};

// Min and max over all channels of the samples that fall into each pixel column.
std::vector<ColumnRange> envelope(const PlanarAudio& audio, int columns, size_t totalFrames) {
    std::vector<ColumnRange> ranges(static_cast<size_t>(columns));
    if (totalFrames == 0)
        return ranges;
    for (int x = 0; x < columns; ++x) {
        size_t begin = size_t(double(x) * double(totalFrames) / columns);
        size_t end = size_t(double(x + 1) * double(totalFrames) / columns);
        // With fewer frames than columns a column can come out empty. For 100 frames on 1290
        // columns, column 13 gives begin 1 and end 1; raising end to 2 makes it show frame 1.
        end = std::max(end, begin + 1);
        // Starts inverted so that the first sample within -1 to 1 sets both ends: a lone 0.2 gives
        // 0.2 to 0.2.
        ColumnRange range{1.0f, -1.0f};
        bool any = false;
        for (const std::vector<float>& channel : audio.channels) {
            for (size_t f = begin; f < std::min(end, channel.size()); ++f) {
                range.low = std::min(range.low, channel[f]);
                range.high = std::max(range.high, channel[f]);
                any = true;
            }
        }
        // A column that no channel reaches becomes a point at zero; the inverted start value would
        // be drawn as a line of full height.
        ranges[size_t(x)] = any ? range : ColumnRange{};
    }
    return ranges;
}

// A step of 1, 2 or 5 times a power of ten that gives at most maxTicks ticks.
double tickStep(double span, int maxTicks) {
    if (span <= 0.0)
        return 1.0;
    // For a span of 30 and 10 ticks, raw is 3 and power 1, so 1 and 2 are too small and 5 is
    // returned. For 0.7, raw is 0.07 and power 0.01, and only the factor 10 is enough, giving 0.1.
    double raw = span / maxTicks;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= raw)
            return factor * power;
    }
    return 10.0 * power;
}

// Gives just enough decimals to tell neighbouring ticks apart: none for a step of 5, one for 0.2,
// two for 0.05.
QString secondsLabel(double seconds, double step) {
    int decimals = step >= 1.0 ? 0 : int(std::ceil(-std::log10(step)));
    return QString::number(seconds, 'f', decimals);
}

// plot is the inner area only. The title goes above it and the tick labels below it, so the caller
// must leave laneTitleHeight and axisHeight free.
void drawLane(QPainter& painter, const QRect& plot, const PlotLane& lane, double duration,
              const QColor& colour) {
    QFont titleFont = painter.font();
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    painter.drawText(
        QRect(plot.left(), plot.top() - laneTitleHeight, plot.width(), laneTitleHeight),
        Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(lane.title));
    titleFont.setBold(false);
    painter.setFont(titleFont);

    painter.fillRect(plot, QColor(248, 248, 248));
    // Pixel rows grow downwards, so 1.0 maps to the top row and -1.0 to the last. At a height of
    // 277, amplitude 0 lands 138 rows down. Louder samples are clamped to the edge.
    auto yFor = [&](double amplitude) {
        double clamped = std::clamp(amplitude, -1.0, 1.0);
        return plot.top() + int(std::lround((1.0 - clamped) * 0.5 * (plot.height() - 1)));
    };

    // Amplitude grid and labels.
    for (double amplitude : {1.0, 0.5, 0.0, -0.5, -1.0}) {
        int y = yFor(amplitude);
        painter.setPen(QColor(amplitude == 0.0 ? 170 : 215, amplitude == 0.0 ? 170 : 215,
                              amplitude == 0.0 ? 170 : 215));
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, y - 10, marginLeft - 8, 20), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(amplitude, 'f', 1));
    }
    // The rotation applies to all later drawing until restore undoes it.
    painter.save();
    painter.translate(16, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRect(-80, -10, 160, 20), Qt::AlignCenter, "amplitude");
    painter.restore();

    // The envelope.
    if (lane.audio) {
        std::vector<ColumnRange> ranges = envelope(*lane.audio, plot.width(), lane.audio->frames());
        painter.setPen(colour);
        for (int x = 0; x < plot.width(); ++x) {
            const ColumnRange& range = ranges[size_t(x)];
            painter.drawLine(plot.left() + x, yFor(range.high), plot.left() + x, yFor(range.low));
        }
    }

    // Time axis.
    double step = tickStep(duration, 10);
    painter.setPen(Qt::black);
    // Qt draws the outline one pixel beyond the rectangle's size, so it is shrunk by one to stay
    // inside the plot.
    painter.drawRect(plot.adjusted(0, 0, -1, -1));
    // t is a running sum, and rounding can carry it just past duration; the small allowance keeps
    // the last tick. A duration of 0 gives no ticks and avoids the division by zero below.
    for (double t = 0.0; duration > 0.0 && t <= duration + step * 1e-6; t += step) {
        int x = plot.left() + int(std::lround(t / duration * (plot.width() - 1)));
        painter.drawLine(x, plot.bottom(), x, plot.bottom() + 5);
        painter.drawText(QRect(x - 40, plot.bottom() + 6, 80, 16), Qt::AlignCenter,
                         secondsLabel(t, step));
    }
    painter.drawText(QRect(plot.left(), plot.bottom() + 22, plot.width(), 18), Qt::AlignCenter,
                     "time (s)");
}
} // namespace

bool writeWaveformPlot(const std::string& path, const std::string& heading, const PlotLane& top,
                       const PlotLane& bottom, std::string& error) {
    QImage image(imageWidth, imageHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);

    QFont headingFont = painter.font();
    headingFont.setPointSize(14);
    headingFont.setBold(true);
    painter.setFont(headingFont);
    painter.drawText(QRect(0, 0, imageWidth, headingHeight), Qt::AlignCenter,
                     QString::fromStdString(heading));
    // Copied from the heading font, so bold has to be switched off again.
    QFont bodyFont = painter.font();
    bodyFont.setPointSize(10);
    bodyFont.setBold(false);
    painter.setFont(bodyFont);

    // Both lanes share one time axis so that they line up column for column.
    double duration = 0.0;
    // A positive seconds takes precedence over the length of the samples, and a lane without audio
    // does not count.
    for (const PlotLane* lane : {&top, &bottom}) {
        if (lane->audio)
            duration =
                std::max(duration, lane->seconds > 0.0 ? lane->seconds : lane->audio->seconds());
    }
    int laneSpace = imageHeight - headingHeight - laneGap;
    // 760 - 50 - 16 leaves 694, half of it is 347, and less 28 and 42 the plot is 277 high. The
    // top plot covers rows 78 to 354 and the bottom one 440 to 716, whose axis still fits into the
    // image.
    int laneHeight = laneSpace / 2 - laneTitleHeight - axisHeight;
    int plotWidth = imageWidth - marginLeft - marginRight;
    QRect topPlot(marginLeft, headingHeight + laneTitleHeight, plotWidth, laneHeight);
    QRect bottomPlot(marginLeft, topPlot.bottom() + axisHeight + laneGap + laneTitleHeight,
                     plotWidth, laneHeight);
    drawLane(painter, topPlot, top, duration, QColor(40, 90, 180));
    drawLane(painter, bottomPlot, bottom, duration, QColor(200, 90, 20));
    // Painting must be finished before the image is saved.
    painter.end();

    if (!image.save(QString::fromStdString(path), "PNG")) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}
