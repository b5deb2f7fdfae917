// HostWindow: the audio thread's load and late periods in the status bar, and each filter's
// share of the audio time under the filter list (AudioHealthView).
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>
#include <QVBoxLayout>

#include <tavlo/source.h>

#include "app_thread.h"
#include "gui/audio_health_view.h"
#include "gui/host_window.h"

void HostWindow::addAudioHealthView() {
    ASSERT_APP_THREAD(AppThread::Main);
    healthView_ = new AudioHealthView(
        health_,
        [this] {
            std::vector<AudioHealthView::ShownFilter> shown;
            if (selectedSource_ < 0 || selectedSource_ >= int(sources_.size()))
                return shown;
            for (const Filter& filter : sources_[size_t(selectedSource_)].filters)
                if (filter.enabled)
                    shown.push_back({tavlo_source_get_name(filter.filter), filter.filter});
            return shown;
        },
        this);
    statusBar()->addPermanentWidget(healthView_->statusLabel());
    if (auto* chainLayout = qobject_cast<QVBoxLayout*>(chainList_->parentWidget()->layout()))
        chainLayout->insertWidget(chainLayout->indexOf(chainList_) + 1,
                                  healthView_->filterLoadLabel());
}
