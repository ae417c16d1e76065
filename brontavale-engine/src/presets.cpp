/*
 * Converts between the live rack state and a preset document that leaves out much of what is still
 * at its default. Saving drops modules not in use, some controls at their default and a chain in
 * the default order. Loading starts from the default rack and lays the document over it, so
 * whatever was left out keeps the default rack's setting. Loading stops at the first unknown
 * module, control or schema version and returns an error instead of a partly filled rack.
 */
#include "bv_engine/presets.hpp"

#include <algorithm>

namespace bv_engine {
namespace {

// Exact comparison in which NaN differs from everything.
bool differs(float a, float b) { return !(a == b); }

// Controls always written for a module; the rest of octave and envelope only
// when they leave their defaults, so that a voice stays short to read.
std::size_t always_written(ModuleKind kind, std::size_t control_count) {
    // The result is a prefix length in catalogue order, not a set of keys: with 2, controls 0 and
    // 1 are always written, and control 2 onwards only when changed. Reordering a module's
    // controls therefore changes which ones are always saved.
    switch (kind) {
        case ModuleKind::Octave: return 2;
        case ModuleKind::Envelope: return 6;
        default: return control_count;
    }
}

}  // namespace

bool PeakGuardSettings::is_default() const noexcept {
    // A NaN in any float field makes the settings count as non-default, because differs() treats
    // NaN as unequal even to itself.
    const PeakGuardSettings d{};
    return mode == d.mode && !differs(ceiling_db, d.ceiling_db) && !differs(release_ms, d.release_ms) &&
           !differs(hold_ms, d.hold_ms) && !differs(adaptive_percent, d.adaptive_percent);
}

PresetDocument PresetDocument::from_rack(std::string_view voice_name, const RackState& rack) {
    PresetDocument doc;
    doc.schema_version = PRESET_SCHEMA_VERSION;
    doc.name = std::string(voice_name);
    doc.author.clear();

    for (std::size_t k = 0; k < MODULE_KIND_COUNT; ++k) {
        const auto kind = static_cast<ModuleKind>(k);
        if (!module_in_use(rack, kind)) continue;
        const ModuleSpec& spec = MODULE_CATALOG[k];
        const ModuleSlot& slot = rack.modules[k];
        ModuleWire wire;
        wire.enabled = slot.enabled;
        const std::size_t count = spec.controls.size();
        const std::size_t always = always_written(kind, count);
        for (std::size_t i = 0; i < count; ++i) {
            const ControlSpec& control = spec.controls[i];
            if (i < always || differs(slot.values[i], control.default_value)) {
                wire.controls.insert_or_assign(std::string(control.key), slot.values[i]);
            }
        }
        doc.modules.insert_or_assign(std::string(spec.id), std::move(wire));
    }

    const auto entries = rack.chain.entries();
    const bool default_chain =
        entries.size() == DEFAULT_CHAIN.size() && std::equal(entries.begin(), entries.end(), DEFAULT_CHAIN.begin());
    // An unset chain means the default order, which is different from a chain that is set but
    // empty.
    if (!default_chain) {
        std::vector<std::string> ids;
        ids.reserve(entries.size());
        for (const ModuleKind kind : entries) {
            // An unsanitised rack may carry bytes that name no module.
            if (is_valid_kind(kind)) ids.emplace_back(module_spec(kind).id);
        }
        doc.chain = std::move(ids);
    }

    doc.master.level_db = rack.master_level_db;
    doc.master.limiter = rack.limiter;
    // Any stored mode other than true peak is saved as Live.
    doc.master.guard.mode = rack.guard_mode == GUARD_MODE_TRUE_PEAK ? PeakGuardMode::TruePeak : PeakGuardMode::Live;
    doc.master.guard.ceiling_db = rack.guard.ceiling_db;
    doc.master.guard.release_ms = rack.guard.release_ms;
    doc.master.guard.hold_ms = rack.guard.hold_ms;
    doc.master.guard.adaptive_percent = rack.guard.auto_release_pct;
    return doc;
}

std::expected<RackState, StorageError> PresetDocument::to_rack() const {
    // The match must be exact, so older and newer schemas are both refused before any other field
    // is read.
    if (schema_version != PRESET_SCHEMA_VERSION) {
        return std::unexpected(StorageError::unsupported_preset_schema(schema_version, PRESET_SCHEMA_VERSION));
    }
    RackState rack = RackState::default_rack();

    for (const auto& [id, wire] : modules) {
        const ModuleSpec* spec = module_spec_by_id(id);
        if (spec == nullptr) return std::unexpected(StorageError::unknown_module(id));
        ModuleSlot& slot = rack.modules[kind_index(spec->kind)];
        for (const auto& [key, value] : wire.controls) {
            const auto index = spec->control_index(key);
            if (!index) return std::unexpected(StorageError::unknown_control(spec->id, key));
            // Out-of-range control values are clamped, whereas an unknown key fails the whole
            // load.
            slot.values[*index] = spec->controls[*index].clamp(value);
        }
        slot.enabled = wire.enabled;
    }

    if (chain) {
        std::vector<ModuleKind> kinds;
        kinds.reserve(chain->size());
        for (const std::string& id : *chain) {
            const ModuleSpec* spec = module_spec_by_id(id);
            if (spec == nullptr) return std::unexpected(StorageError::unknown_module(id));
            kinds.push_back(spec->kind);
        }
        rack.chain = chain_order_from_kinds(kinds);
        // A module listed as enabled but absent from an explicit chain ends up disabled. This has
        // to follow the module loop, which would otherwise set the flag again from the document.
        for (std::size_t k = 0; k < MODULE_KIND_COUNT; ++k) {
            if (!rack.chain.contains(static_cast<ModuleKind>(k))) rack.modules[k].enabled = false;
        }
    }

    rack.master_level_db = master.level_db;
    rack.limiter = master.limiter;
    rack.guard.ceiling_db = master.guard.ceiling_db;
    rack.guard.release_ms = master.guard.release_ms;
    rack.guard.hold_ms = master.guard.hold_ms;
    rack.guard.auto_release_pct = master.guard.adaptive_percent;
    rack.guard_mode = master.guard.mode == PeakGuardMode::TruePeak ? GUARD_MODE_TRUE_PEAK : GUARD_MODE_LIVE;

    // Runs last because the master and guard values above are copied without a range check.
    rack.sanitize();
    return rack;
}

// Matching is case-sensitive and exact, so "Factory" or an empty word gives no value.
std::optional<BankKind> parse_bank_kind(std::string_view word) noexcept {
    if (word == "factory") return BankKind::Factory;
    if (word == "user") return BankKind::User;
    return std::nullopt;
}

}  // namespace bv_engine
