// Sources and filters: creation, strong and weak references, the name list, filter chains,
// audio capture callbacks, the video tick and the calls the application drives.
//
// Locking. The source list lock is a leaf: nothing else is locked while it is held, and no
// callback runs under it. A source's filter chain and capture callbacks reach its audio thread
// as an immutable view (published-view.h): the audio thread takes no lock. Adding and removing
// filters or callbacks changes the lists under the source's chain lock (writers only), puts a
// new view in place and, outside the lock, waits until no packet still runs through the old
// one, which is what guarantees that nothing removed still runs once the removal returns. A
// filter or callback may change its own source's chain or callbacks: a removal made there is
// seen by the rest of the packet at once (every entry is looked up in the newest view before
// it runs). The chain lock is recursive, as a removal can destroy a filter, which clears its
// own chain.
#include <tavlo/base.h>
#include <tavlo/properties.h>
#include <tavlo/source.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "data-tree.h"
#include "published-view.h"

// Reference counts of one source. Lives as long as the source or any weak reference to it;
// the source itself holds one weak reference.
struct tavlo_weak_source {
    std::atomic<long> strong{1};
    std::atomic<long> weak{1};
    tavlo_source* source = nullptr; // valid while strong > 0
};

namespace {

struct CaptureCallback {
    tavlo_source_audio_capture_t callback = nullptr;
    void* param = nullptr;
    bool operator==(const CaptureCallback& other) const {
        return callback == other.callback && param == other.param;
    }
};

// What the audio thread runs for one source: its filters in order, then its capture callbacks.
struct ChainView {
    std::vector<tavlo_source*> filters;
    std::vector<CaptureCallback> captures;
};

// Where a source is in its life.
enum class SourceLife {
    Live,       // created: usable, listed by name if it is not a filter
    Destroying, // the last strong reference is gone: being taken out and destroyed
};

} // namespace

struct tavlo_source {
    tavlo_weak_source* refs = nullptr;
    tavlo_source_info info{}; // a copy: the type record may go before its last source
    std::string id;
    std::string name; // the name given at creation
    // The current name. A rename keeps every earlier text until the source is destroyed, so
    // that a name another thread read stays valid; renames and lookups by name hold the
    // source list's lock.
    std::atomic<const char*> nameText{""};
    std::deque<std::string> renames;
    bool listed = false; // on the name list (every type but filters)
    void* data = nullptr;
    tavlo_data_t* settings = nullptr;
    std::atomic<bool> muted{false};
    std::atomic<SourceLife> life{SourceLife::Live};
    std::atomic<tavlo_source*> parent{nullptr}; // filters: the source whose chain holds us
    std::atomic<uint64_t> audioNs{0};           // filters: time spent in filter_audio

    // The chain as changed by the other threads (under chainLock), and as the audio thread
    // reads it (a copy published after every change).
    std::recursive_mutex chainLock;
    std::vector<tavlo_source*> filters; // each holds a strong reference
    std::vector<CaptureCallback> captures;
    tavlo::PublishedView<ChainView> chain{std::make_unique<ChainView>()};
};

namespace {

struct SourceList {
    std::mutex lock;
    std::vector<tavlo_source*> sources; // every live source, filters too, in creation order
};

SourceList& sourceList() {
    static SourceList instance;
    return instance;
}

struct UpdatePropertiesHook {
    std::recursive_mutex lock; // held while the handler runs, so removing it waits for it
    tavlo_update_properties_handler_t handler = nullptr;
    void* param = nullptr;
};

UpdatePropertiesHook& updatePropertiesHook() {
    static UpdatePropertiesHook instance;
    return instance;
}

// A new strong reference unless the count already reached zero (the source is going).
tavlo_source* tryGetRef(tavlo_weak_source* refs) {
    long count = refs->strong.load(std::memory_order_relaxed);
    while (count > 0) {
        if (refs->strong.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
            return refs->source;
    }
    return nullptr;
}

void releaseWeak(tavlo_weak_source* refs) {
    if (refs->weak.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete refs;
}

// Strong references to every source the filter accepts, taken under the list lock.
template <typename Accept> std::vector<tavlo_source*> referencedSources(Accept accept) {
    std::vector<tavlo_source*> result;
    SourceList& list = sourceList();
    std::lock_guard<std::mutex> guard(list.lock);
    result.reserve(list.sources.size());
    for (tavlo_source* source : list.sources)
        if (accept(source))
            if (tavlo_source* ref = tryGetRef(source->refs))
                result.push_back(ref);
    return result;
}

void unlist(tavlo_source* source) {
    SourceList& list = sourceList();
    std::lock_guard<std::mutex> guard(list.lock);
    auto& sources = list.sources;
    sources.erase(std::remove(sources.begin(), sources.end(), source), sources.end());
}

// Under the source's chain lock: a view of its lists as they are now.
std::unique_ptr<ChainView> viewOf(const tavlo_source* source) {
    auto view = std::make_unique<ChainView>();
    view->filters = source->filters;
    view->captures = source->captures;
    return view;
}

// Changes the source's lists with `change` (under its chain lock) and returns once the audio
// thread runs the new ones only.
template <typename Change> void changeChain(tavlo_source* source, Change change) {
    std::unique_ptr<ChainView> old;
    {
        std::lock_guard<std::recursive_mutex> guard(source->chainLock);
        change();
        old = source->chain.swap(viewOf(source));
    }
    source->chain.retire(std::move(old));
}

// Takes the filter out of its parent's chain, if it is in one. True when it was; it then no
// longer runs.
bool detachFromParent(tavlo_source* filter) {
    tavlo_source* parent = filter->parent.load();
    if (!parent)
        return false;
    bool found = false;
    changeChain(parent, [&] {
        auto& chain = parent->filters;
        auto it = std::find(chain.begin(), chain.end(), filter);
        if (it == chain.end())
            return;
        chain.erase(it);
        filter->parent.store(nullptr);
        found = true;
    });
    return found;
}

// Releasing thread, once the last strong reference is gone.
void destroySource(tavlo_source* source) {
    source->life.store(SourceLife::Destroying);
    unlist(source);
    detachFromParent(source);

    std::vector<tavlo_source*> filters;
    changeChain(source, [&] {
        filters.swap(source->filters);
        source->captures.clear();
        for (tavlo_source* filter : filters)
            filter->parent.store(nullptr);
    });
    for (tavlo_source* filter : filters)
        tavlo_source_release(filter);

    if (source->info.destroy && source->data)
        source->info.destroy(source->data);
    source->data = nullptr;
    tavlo_data_release(source->settings);
    source->refs->source = nullptr;
    releaseWeak(source->refs);
    delete source;
}

bool stillIn(const std::vector<tavlo_source*>& chain, tavlo_source* filter) {
    return std::find(chain.begin(), chain.end(), filter) != chain.end();
}

} // namespace

extern "C" {

tavlo_source_t* tavlo_source_create(const char* id, const char* name, tavlo_data_t* settings) {
    const tavlo_source_info* info = tavlo_find_source_info(id);
    if (!info) {
        tavlo_log(TAVLO_LOG_ERROR, "Source type '%s' is not registered", id ? id : "(null)");
        return nullptr;
    }
    auto* source = new tavlo_source;
    source->refs = new tavlo_weak_source;
    source->refs->source = source;
    source->info = *info;
    source->id = info->id;
    source->name = name ? name : "";
    source->nameText = source->name.c_str();
    source->listed = info->type != TAVLO_SOURCE_TYPE_FILTER;

    source->settings = tavlo_data_create();
    if (info->get_defaults)
        info->get_defaults(source->settings);
    tavlo::mergeDataObject(source->settings, settings);

    if (info->create) {
        source->data = info->create(source->settings, source);
        if (!source->data) {
            tavlo_log(TAVLO_LOG_ERROR, "Source '%s' of type '%s' could not be created",
                      source->name.c_str(), source->id.c_str());
            tavlo_data_release(source->settings);
            releaseWeak(source->refs);
            delete source;
            return nullptr;
        }
    }

    SourceList& list = sourceList();
    std::lock_guard<std::mutex> guard(list.lock);
    list.sources.push_back(source);
    return source;
}

tavlo_source_t* tavlo_source_get_ref(tavlo_source_t* source) {
    return source ? tryGetRef(source->refs) : nullptr;
}

void tavlo_source_release(tavlo_source_t* source) {
    if (source && source->refs->strong.fetch_sub(1, std::memory_order_acq_rel) == 1)
        destroySource(source);
}

long tavlo_source_refcount(const tavlo_source_t* source) {
    return source ? source->refs->strong.load() : 0;
}

tavlo_weak_source_t* tavlo_source_get_weak_source(tavlo_source_t* source) {
    if (!source)
        return nullptr;
    source->refs->weak.fetch_add(1, std::memory_order_relaxed);
    return source->refs;
}

void tavlo_weak_source_addref(tavlo_weak_source_t* weak) {
    if (weak)
        weak->weak.fetch_add(1, std::memory_order_relaxed);
}

void tavlo_weak_source_release(tavlo_weak_source_t* weak) {
    if (weak)
        releaseWeak(weak);
}

tavlo_source_t* tavlo_weak_source_get_source(tavlo_weak_source_t* weak) {
    return weak ? tryGetRef(weak) : nullptr;
}

tavlo_source_t* tavlo_get_source_by_name(const char* name) {
    if (!name)
        return nullptr;
    SourceList& list = sourceList();
    std::lock_guard<std::mutex> guard(list.lock);
    for (tavlo_source* source : list.sources)
        if (source->listed && std::strcmp(source->nameText.load(), name) == 0)
            if (tavlo_source* ref = tryGetRef(source->refs))
                return ref;
    return nullptr;
}

void tavlo_enum_sources(bool (*enum_proc)(void* param, tavlo_source_t* source), void* param) {
    if (!enum_proc)
        return;
    std::vector<tavlo_source*> sources =
        referencedSources([](tavlo_source* source) { return source->listed; });
    size_t i = 0;
    for (; i < sources.size(); ++i) {
        if (!enum_proc(param, sources[i]))
            break;
    }
    for (tavlo_source* source : sources)
        tavlo_source_release(source);
}

const char* tavlo_source_get_name(const tavlo_source_t* source) {
    return source ? source->nameText.load() : "";
}

void tavlo_source_set_name(tavlo_source_t* source, const char* name) {
    if (!source || !name)
        return;
    SourceList& list = sourceList();
    std::lock_guard<std::mutex> guard(list.lock);
    source->renames.emplace_back(name);
    source->nameText = source->renames.back().c_str();
}

const char* tavlo_source_get_id(const tavlo_source_t* source) {
    return source ? source->id.c_str() : "";
}

enum tavlo_source_type tavlo_source_get_type(const tavlo_source_t* source) {
    return source ? source->info.type : TAVLO_SOURCE_TYPE_INPUT;
}

uint32_t tavlo_source_get_output_flags(const tavlo_source_t* source) {
    return source ? source->info.output_flags : 0;
}

void* tavlo_source_get_data(const tavlo_source_t* source) {
    return source ? source->data : nullptr;
}

tavlo_data_t* tavlo_source_get_settings(tavlo_source_t* source) {
    if (!source)
        return nullptr;
    tavlo_data_addref(source->settings);
    return source->settings;
}

tavlo_source_t* tavlo_filter_get_parent(const tavlo_source_t* filter) {
    return filter ? filter->parent.load() : nullptr;
}

void tavlo_source_update_properties(tavlo_source_t* source) {
    if (!source)
        return;
    UpdatePropertiesHook& hook = updatePropertiesHook();
    std::lock_guard<std::recursive_mutex> guard(hook.lock);
    if (hook.handler)
        hook.handler(source, hook.param);
}

void tavlo_set_update_properties_handler(tavlo_update_properties_handler_t handler, void* param) {
    UpdatePropertiesHook& hook = updatePropertiesHook();
    std::lock_guard<std::recursive_mutex> guard(hook.lock);
    hook.handler = handler;
    hook.param = handler ? param : nullptr;
}

void tavlo_source_add_audio_capture_callback(tavlo_source_t* source,
                                             tavlo_source_audio_capture_t callback, void* param) {
    if (!source || !callback)
        return;
    changeChain(source, [&] { source->captures.push_back({callback, param}); });
}

void tavlo_source_remove_audio_capture_callback(tavlo_source_t* source,
                                                tavlo_source_audio_capture_t callback,
                                                void* param) {
    if (!source || !callback)
        return;
    changeChain(source, [&] {
        auto& captures = source->captures;
        auto it = std::find(captures.begin(), captures.end(), CaptureCallback{callback, param});
        if (it != captures.end())
            captures.erase(it);
    });
}

void tavlo_source_update(tavlo_source_t* source, tavlo_data_t* settings) {
    if (!source)
        return;
    tavlo::mergeDataObject(source->settings, settings);
    if (source->info.update && source->data)
        source->info.update(source->data, source->settings);
}

tavlo_data_t* tavlo_source_save(tavlo_source_t* source) {
    if (!source)
        return nullptr;
    if (source->info.save && source->data)
        source->info.save(source->data, source->settings);
    tavlo_data_addref(source->settings);
    return source->settings;
}

tavlo_properties_t* tavlo_source_properties(tavlo_source_t* source) {
    if (!source || !source->info.get_properties)
        return nullptr;
    tavlo_properties_t* props = source->info.get_properties(source->data);
    if (props)
        tavlo_properties_set_source_data(props, source->data);
    return props;
}

bool tavlo_source_query(tavlo_source_t* source, const char* request, tavlo_data_t* arguments,
                        tavlo_data_t* answer) {
    if (!source || !request || !answer || !source->info.query)
        return false;
    return source->info.query(source->data, request, arguments, answer);
}

bool tavlo_source_type_query(const char* id, const char* request, tavlo_data_t* arguments,
                             tavlo_data_t* answer) {
    const tavlo_source_info* info = id ? tavlo_find_source_info(id) : nullptr;
    if (!info || !request || !answer || !info->query)
        return false;
    return info->query(nullptr, request, arguments, answer);
}

void tavlo_source_set_muted(tavlo_source_t* source, bool muted) {
    if (source)
        source->muted.store(muted);
}

bool tavlo_source_muted(const tavlo_source_t* source) {
    return source ? source->muted.load() : false;
}

void tavlo_source_filter_add(tavlo_source_t* source, tavlo_source_t* filter) {
    if (!source || !filter || source == filter)
        return;
    if (filter->info.type != TAVLO_SOURCE_TYPE_FILTER) {
        tavlo_log(TAVLO_LOG_ERROR, "'%s' is not a filter", filter->name.c_str());
        return;
    }
    tavlo_source* noParent = nullptr;
    if (!filter->parent.compare_exchange_strong(noParent, source)) {
        tavlo_log(TAVLO_LOG_ERROR, "Filter '%s' is already in a chain", filter->name.c_str());
        return;
    }
    if (!tryGetRef(filter->refs)) {
        filter->parent.store(nullptr);
        return;
    }
    changeChain(source, [&] { source->filters.push_back(filter); });
}

void tavlo_source_filter_remove(tavlo_source_t* source, tavlo_source_t* filter) {
    if (!source || !filter || filter->parent.load() != source)
        return;
    // The removal waits for a packet that is running through the chain right now.
    if (detachFromParent(filter))
        tavlo_source_release(filter);
}

void tavlo_source_enum_filters(tavlo_source_t* source, tavlo_source_enum_proc_t callback,
                               void* param) {
    if (!source || !callback)
        return;
    std::vector<tavlo_source*> filters;
    {
        std::lock_guard<std::recursive_mutex> guard(source->chainLock);
        for (tavlo_source* filter : source->filters)
            if (tavlo_source* ref = tryGetRef(filter->refs))
                filters.push_back(ref);
    }
    for (tavlo_source* filter : filters)
        callback(source, filter, param);
    for (tavlo_source* filter : filters)
        tavlo_source_release(filter);
}

size_t tavlo_source_filter_count(tavlo_source_t* source) {
    if (!source)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(source->chainLock);
    return source->filters.size();
}

const struct tavlo_audio_data* tavlo_source_output_audio(tavlo_source_t* source,
                                                         struct tavlo_audio_data* audio) {
    if (!source || !audio)
        return nullptr;
    // The audio thread holds a strong reference for as long as it delivers audio.
    assert(source->life.load() == SourceLife::Live);
    const tavlo::PublishedView<ChainView>::Reader reader(source->chain);

    // Filters and callbacks may change this source's chain or callbacks while they run: each
    // entry runs only if the newest view still holds it (a filter removed meanwhile may be
    // gone; it is compared, never touched).
    const ChainView& chain = reader.latest();
    for (tavlo_source* filter : chain.filters) {
        if (!audio)
            break;
        if (!stillIn(reader.latest().filters, filter) || !filter->info.filter_audio ||
            !filter->data)
            continue;
        const uint64_t start = tavlo_time_ns();
        audio = filter->info.filter_audio(filter->data, audio);
        filter->audioNs.fetch_add(tavlo_time_ns() - start, std::memory_order_relaxed);
    }
    if (!audio)
        return nullptr;

    bool muted = source->muted.load();
    const ChainView& callbacks = reader.latest();
    for (const CaptureCallback& capture : callbacks.captures) {
        const auto& live = reader.latest().captures;
        if (std::find(live.begin(), live.end(), capture) == live.end())
            continue;
        capture.callback(capture.param, source, audio, muted);
    }
    return audio;
}

uint64_t tavlo_filter_audio_ns(const tavlo_source_t* filter) {
    return filter ? filter->audioNs.load(std::memory_order_relaxed) : 0;
}

void tavlo_video_tick(float seconds) {
    std::vector<tavlo_source*> sources =
        referencedSources([](tavlo_source* source) { return source->info.video_tick != nullptr; });
    for (tavlo_source* source : sources)
        if (source->data)
            source->info.video_tick(source->data, seconds);
    for (tavlo_source* source : sources)
        tavlo_source_release(source);
}

} // extern "C"
