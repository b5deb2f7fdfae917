// Registered source types. Registration happens on the thread that loads modules; lookups on
// any thread (sources are created on the settings thread).
#include <tavlo/base.h>
#include <tavlo/source.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "source-types.h"

namespace {

struct RegisteredType {
    tavlo_source_info info{}; // info.id points at id below
    std::string id;
    tavlo_module_t* owner = nullptr; // module whose load registered it, or NULL
};

struct TypeRegistry {
    std::mutex lock;
    // Each record is its own allocation: tavlo_find_source_info hands out pointers to them.
    std::vector<std::unique_ptr<RegisteredType>> types;
};

TypeRegistry& typeRegistry() {
    static TypeRegistry instance;
    return instance;
}

thread_local tavlo_module_t* loadingModule = nullptr;

} // namespace

namespace tavlo {

void setLoadingModule(tavlo_module_t* module) {
    loadingModule = module;
}

void dropSourceTypesOf(tavlo_module_t* module) {
    std::vector<std::unique_ptr<RegisteredType>> dropped;
    {
        TypeRegistry& registry = typeRegistry();
        std::lock_guard<std::mutex> guard(registry.lock);
        auto owned = [module](const std::unique_ptr<RegisteredType>& type) {
            return type->owner == module;
        };
        auto firstDropped =
            std::stable_partition(registry.types.begin(), registry.types.end(),
                                  [&owned](const auto& type) { return !owned(type); });
        std::move(firstDropped, registry.types.end(), std::back_inserter(dropped));
        registry.types.erase(firstDropped, registry.types.end());
    }
    for (auto& type : dropped)
        if (type->info.free_type_data)
            type->info.free_type_data(type->info.type_data);
}

} // namespace tavlo

extern "C" {

void tavlo_register_source_s(const struct tavlo_source_info* info, size_t size) {
    if (!info || !info->id || !*info->id) {
        tavlo_log(TAVLO_LOG_ERROR, "Source type without an id: not registered");
        return;
    }
    auto type = std::make_unique<RegisteredType>();
    // A caller built against an older, shorter record leaves the newer members zero.
    std::memcpy(&type->info, info, std::min(size, sizeof type->info));
    type->id = info->id;
    type->info.id = type->id.c_str();
    type->owner = loadingModule;

    TypeRegistry& registry = typeRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (const auto& existing : registry.types) {
        if (existing->id == type->id) {
            tavlo_log(TAVLO_LOG_ERROR, "Source type '%s' is already registered", info->id);
            return;
        }
    }
    registry.types.push_back(std::move(type));
}

bool tavlo_enum_source_types(size_t idx, const char** id) {
    TypeRegistry& registry = typeRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    if (idx >= registry.types.size())
        return false;
    if (id)
        *id = registry.types[idx]->info.id;
    return true;
}

const struct tavlo_source_info* tavlo_find_source_info(const char* id) {
    if (!id)
        return nullptr;
    TypeRegistry& registry = typeRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (const auto& type : registry.types)
        if (type->id == id)
            return &type->info;
    return nullptr;
}

} // extern "C"
