// Our processors beside their nearest LV2 peer plug-ins (loaded through
// lilv), in one process on the same input: the same noise on both channels,
// 48 kHz, 64- and 256-frame blocks. Each benchmark iteration is one round of
// ours and the peer over the same frames, the order alternating from round to
// round; both sides are timed on the thread's CPU clock. The "ratio" counter
// is the median over the rounds of ours/peer, so a round the scheduler
// disturbed moves it little; the per-frame costs beside it are the means.
//
// Mono kinds run one adapter per channel, the same work as a stereo peer; the
// others run their stereo form. A peer that is not installed, or that asks
// for a host feature this program does not offer, skips its row.
#include <benchmark/benchmark.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bv_engine/modules.hpp"
#include "fx_core/limiter.hpp"

namespace {

constexpr double RATE = 48000.0;
constexpr std::size_t MAX_BLOCK = 256;
constexpr std::size_t FRAMES_PER_ROUND = 4096;  // per side
constexpr std::size_t ATOM_CAPACITY = 8192;

double thread_cpu_ns() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// One second of noise, loud enough for the dynamics to work: a slow swell
// between -20 and 0 dBFS under white noise.
const std::vector<float>& noise() {
    static const std::vector<float> samples = [] {
        std::mt19937 rng(25);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        std::vector<float> s(static_cast<std::size_t>(RATE));
        for (std::size_t i = 0; i < s.size(); ++i) {
            const double swell = 0.55 + 0.45 * std::sin(2.0 * 3.141592653589793 * 3.0 * static_cast<double>(i) / RATE);
            s[i] = static_cast<float>(swell) * dist(rng);
        }
        return s;
    }();
    return samples;
}

// ---------------------------------------------------------------------------
// A minimal LV2 host: URID map, options and bounded block length.

class UridMap {
public:
    LV2_URID map(const char* uri) {
        for (std::size_t i = 0; i < uris_.size(); ++i) {
            if (uris_[i] == uri) return static_cast<LV2_URID>(i + 1);
        }
        uris_.emplace_back(uri);
        return static_cast<LV2_URID>(uris_.size());
    }
    const char* unmap(LV2_URID urid) const {
        return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1].c_str() : nullptr;
    }

private:
    std::vector<std::string> uris_;
};

struct Host {
    LilvWorld* world = nullptr;
    UridMap urids;
    LV2_URID_Map map{};
    LV2_URID_Unmap unmap{};
    std::int32_t block_length = static_cast<std::int32_t>(MAX_BLOCK);
    std::int32_t min_block = 1;
    float sample_rate = static_cast<float>(RATE);
    std::array<LV2_Options_Option, 5> options{};
    LV2_Feature map_feature{}, unmap_feature{}, options_feature{}, bounded_feature{};
    std::array<const LV2_Feature*, 5> features{};

    Host() {
        world = lilv_world_new();
        lilv_world_load_all(world);
        map = {this, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<Host*>(h)->urids.map(uri); }};
        unmap = {this, [](LV2_URID_Unmap_Handle h, LV2_URID u) { return static_cast<Host*>(h)->urids.unmap(u); }};
        const LV2_URID int_type = urids.map(LV2_ATOM__Int);
        const LV2_URID float_type = urids.map(LV2_ATOM__Float);
        options[0] = {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), int_type,
                      &block_length};
        options[1] = {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t), int_type,
                      &min_block};
        options[2] = {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(std::int32_t),
                      int_type, &block_length};
        options[3] = {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_PARAMETERS__sampleRate), sizeof(float), float_type,
                      &sample_rate};
        options[4] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        map_feature = {LV2_URID__map, &map};
        unmap_feature = {LV2_URID__unmap, &unmap};
        options_feature = {LV2_OPTIONS__options, options.data()};
        bounded_feature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        features = {&map_feature, &unmap_feature, &options_feature, &bounded_feature, nullptr};
    }
    ~Host() { lilv_world_free(world); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    bool offers(const char* feature_uri) const {
        for (const LV2_Feature* f : features) {
            if (f != nullptr && std::strcmp(f->URI, feature_uri) == 0) return true;
        }
        return false;
    }
};

Host& host() {
    static Host h;
    return h;
}

struct PortSetting {
    const char* symbol;
    float value;
};

// One peer instance with every port connected: audio to the two channels
// (further audio inputs, such as a sidechain, read silence), controls at
// their defaults unless set, atom inputs an empty sequence.
class Peer {
public:
    static std::unique_ptr<Peer> load(const char* uri, const std::vector<PortSetting>& settings) {
        Host& h = host();
        LilvNode* node = lilv_new_uri(h.world, uri);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(h.world), node);
        lilv_node_free(node);
        if (plugin == nullptr) return nullptr;
        LilvNodes* required = lilv_plugin_get_required_features(plugin);
        bool supported = true;
        LILV_FOREACH(nodes, i, required) {
            if (!h.offers(lilv_node_as_uri(lilv_nodes_get(required, i)))) supported = false;
        }
        lilv_nodes_free(required);
        if (!supported) return nullptr;
        auto peer = std::unique_ptr<Peer>(new Peer);
        if (!peer->connect(plugin, settings)) return nullptr;
        return peer;
    }

    ~Peer() {
        if (instance_ != nullptr) {
            lilv_instance_deactivate(instance_);
            lilv_instance_free(instance_);
        }
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void run(const float* left, const float* right, std::size_t frames) {
        std::copy_n(left, frames, in_left_.begin());
        std::copy_n(right, frames, in_right_.begin());
        for (auto& buffer : atom_out_) {
            auto* atom = reinterpret_cast<LV2_Atom*>(buffer.data());
            atom->size = static_cast<std::uint32_t>(buffer.size() * sizeof(std::uint64_t) - sizeof(LV2_Atom));
            atom->type = chunk_type_;
        }
        lilv_instance_run(instance_, static_cast<std::uint32_t>(frames));
        benchmark::DoNotOptimize(out_left_.data());
        benchmark::DoNotOptimize(out_right_.data());
    }

private:
    Peer() = default;

    bool connect(const LilvPlugin* plugin, const std::vector<PortSetting>& settings) {
        Host& h = host();
        LilvWorld* w = h.world;
        LilvNode* audio = lilv_new_uri(w, LV2_CORE__AudioPort);
        LilvNode* control = lilv_new_uri(w, LV2_CORE__ControlPort);
        LilvNode* atom = lilv_new_uri(w, LV2_ATOM__AtomPort);
        LilvNode* input = lilv_new_uri(w, LV2_CORE__InputPort);
        LilvNode* optional = lilv_new_uri(w, LV2_CORE__connectionOptional);
        chunk_type_ = h.urids.map(LV2_ATOM__Chunk);
        const LV2_URID sequence_type = h.urids.map(LV2_ATOM__Sequence);

        instance_ = lilv_plugin_instantiate(plugin, RATE, h.features.data());
        bool ok = instance_ != nullptr;
        const std::uint32_t count = lilv_plugin_get_num_ports(plugin);
        controls_.assign(count, 0.0f);
        std::vector<float> defaults(count, 0.0f);
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
        std::size_t audio_in = 0, audio_out = 0;
        for (std::uint32_t i = 0; ok && i < count; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            const bool is_input = lilv_port_is_a(plugin, port, input);
            if (lilv_port_is_a(plugin, port, audio)) {
                float* buffer = silence_.data();
                if (is_input) {
                    if (audio_in < 2) buffer = audio_in == 0 ? in_left_.data() : in_right_.data();
                    ++audio_in;
                } else {
                    buffer = audio_out == 0 ? out_left_.data() : audio_out == 1 ? out_right_.data() : spare_.data();
                    ++audio_out;
                }
                lilv_instance_connect_port(instance_, i, buffer);
            } else if (lilv_port_is_a(plugin, port, control)) {
                controls_[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
                const char* symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
                for (const PortSetting& s : settings) {
                    if (std::strcmp(s.symbol, symbol) == 0) controls_[i] = s.value;
                }
                lilv_instance_connect_port(instance_, i, &controls_[i]);
            } else if (lilv_port_is_a(plugin, port, atom)) {
                auto& buffer = is_input ? atom_in_.emplace_back() : atom_out_.emplace_back();
                buffer.assign(ATOM_CAPACITY / sizeof(std::uint64_t), 0);
                if (is_input) {
                    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(buffer.data());
                    seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
                    seq->atom.type = sequence_type;
                }
                lilv_instance_connect_port(instance_, i, buffer.data());
            } else if (!lilv_port_has_property(plugin, port, optional)) {
                ok = false;  // a port kind this host cannot feed
            }
        }
        // Two channels in and out, or the pairing means nothing.
        ok = ok && audio_in >= 2 && audio_out >= 2;
        if (ok) lilv_instance_activate(instance_);
        for (LilvNode* n : {audio, control, atom, input, optional}) lilv_node_free(n);
        if (!ok && instance_ != nullptr) {
            lilv_instance_free(instance_);
            instance_ = nullptr;
        }
        return ok;
    }

    LilvInstance* instance_ = nullptr;
    LV2_URID chunk_type_ = 0;
    std::vector<float> controls_;
    std::array<float, MAX_BLOCK> in_left_{}, in_right_{}, out_left_{}, out_right_{}, silence_{}, spare_{};
    // std::vector<std::vector> keeps each buffer in place as more are added.
    std::vector<std::vector<std::uint64_t>> atom_in_, atom_out_;
};

// ---------------------------------------------------------------------------
// Ours

// Processes one stereo block in place.
using Ours = std::function<void(std::span<float>, std::span<float>)>;

std::array<float, bv_engine::MAX_CONTROLS> catalog_defaults(bv_engine::ModuleKind kind) {
    const auto spec = bv_engine::module_spec(kind);
    std::array<float, bv_engine::MAX_CONTROLS> values{};
    for (std::size_t i = 0; i < spec.controls.size(); ++i) values[i] = spec.controls[i].default_value;
    return values;
}

Ours module_at_defaults(bv_engine::ModuleKind kind) {
    const auto spec = bv_engine::module_spec(kind);
    const auto values = catalog_defaults(kind);
    std::shared_ptr<bv_engine::BassModule> left = bv_engine::make_bass_module(kind, static_cast<float>(RATE), MAX_BLOCK);
    left->apply(values, spec);
    if (left->channel_mode() != bv_engine::ChannelMode::Mono) {
        return [left](std::span<float> l, std::span<float> r) { left->process_stereo(l, r); };
    }
    std::shared_ptr<bv_engine::BassModule> right = bv_engine::make_bass_module(kind, static_cast<float>(RATE), MAX_BLOCK);
    right->apply(values, spec);
    return [left, right](std::span<float> l, std::span<float> r) {
        left->process_mono(l);
        right->process_mono(r);
    };
}

Ours true_peak_limiter() {
    auto limiter = std::make_shared<fx_core::TruePeakLimiter>(static_cast<float>(RATE), fx_core::TruePeakLimiterSettings{});
    return [limiter](std::span<float> l, std::span<float> r) { limiter->process_block(l, r); };
}

// ---------------------------------------------------------------------------
// The pairs

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void run_pair(benchmark::State& state, Ours ours, const std::unique_ptr<Peer>& peer) {
    if (!peer) {
        state.SkipWithError("peer plug-in not installed or not loadable");
        for (auto _ : state) {
        }
        return;
    }
    const std::size_t block = static_cast<std::size_t>(state.range(0));
    const std::size_t blocks = FRAMES_PER_ROUND / block;
    const std::vector<float>& input = noise();
    std::array<float, MAX_BLOCK> left{}, right{};
    std::size_t ours_position = 0, peer_position = 0;

    const auto run_ours = [&] {
        const double start = thread_cpu_ns();
        for (std::size_t b = 0; b < blocks; ++b) {
            std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(ours_position), block, left.begin());
            std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(ours_position), block, right.begin());
            ours(std::span<float>(left.data(), block), std::span<float>(right.data(), block));
            benchmark::DoNotOptimize(left.data());
            benchmark::DoNotOptimize(right.data());
            ours_position = (ours_position + block) % (input.size() - MAX_BLOCK);
        }
        return thread_cpu_ns() - start;
    };
    const auto run_peer = [&] {
        const double start = thread_cpu_ns();
        for (std::size_t b = 0; b < blocks; ++b) {
            const float* source = input.data() + peer_position;
            peer->run(source, source, block);
            peer_position = (peer_position + block) % (input.size() - MAX_BLOCK);
        }
        return thread_cpu_ns() - start;
    };

    // One untimed round so that both have touched their memory.
    run_ours();
    run_peer();
    std::vector<double> ratios;
    double ours_total = 0.0, peer_total = 0.0;
    bool ours_first = true;
    for (auto _ : state) {
        double ours_ns, peer_ns;
        if (ours_first) {
            ours_ns = run_ours();
            peer_ns = run_peer();
        } else {
            peer_ns = run_peer();
            ours_ns = run_ours();
        }
        ours_first = !ours_first;
        ours_total += ours_ns;
        peer_total += peer_ns;
        if (peer_ns > 0.0) ratios.push_back(ours_ns / peer_ns);
    }
    const double frames = static_cast<double>(state.iterations() * blocks * block);
    state.counters["ratio"] = ratios.empty() ? 0.0 : median(ratios);
    state.counters["ours_ns_per_frame"] = ours_total / frames;
    state.counters["peer_ns_per_frame"] = peer_total / frames;
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}

using K = bv_engine::ModuleKind;

struct Pair {
    const char* name;
    std::function<Ours()> ours;
    const char* peer_uri;
    std::vector<PortSetting> peer_settings;
};

const std::vector<Pair>& pairs() {
    static const std::vector<Pair> list = {
        // The true-peak limiter at its defaults (-1 dB ceiling).
        {"true_peak_limiter/lsp_limiter_x4", true_peak_limiter, "http://lsp-plug.in/plugins/lv2/limiter_stereo",
         {{"ovs", 5.0f}, {"th", 0.891f}}},  // half-rate x4 (2 lobes), -1 dB
        {"true_peak_limiter/calf_limiter", true_peak_limiter, "http://calf.sourceforge.net/plugins/Limiter",
         {{"limit", 0.891f}}},
        {"true_peak_limiter/x42_dpl_true_peak", true_peak_limiter, "http://gareus.org/oss/lv2/dpl#stereo",
         {{"truepeak", 1.0f}}},
        {"sample_peak_limiter/x42_dpl", [] { return module_at_defaults(K::Limiter); },
         "http://gareus.org/oss/lv2/dpl#stereo", {{"truepeak", 0.0f}}},
        {"compressor/lsp_compressor_stereo", [] { return module_at_defaults(K::Comp); },
         "http://lsp-plug.in/plugins/lv2/compressor_stereo", {}},
        {"compressor/calf_compressor", [] { return module_at_defaults(K::Comp); },
         "http://calf.sourceforge.net/plugins/Compressor", {}},
        {"compressor/zam_comp_x2", [] { return module_at_defaults(K::Comp); }, "urn:zamaudio:ZamCompX2",
         {{"thr", -20.0f}}},
        {"compressor/x42_darc", [] { return module_at_defaults(K::Comp); }, "http://gareus.org/oss/lv2/darc#stereo", {}},
        {"plate_reverb/calf_reverb", [] { return module_at_defaults(K::Reverb); },
         "http://calf.sourceforge.net/plugins/Reverb", {}},
        {"chorus/calf_multi_chorus", [] { return module_at_defaults(K::Chorus); },
         "http://calf.sourceforge.net/plugins/MultiChorus", {}},
        {"drive/calf_saturator", [] { return module_at_defaults(K::Drive); },
         "http://calf.sourceforge.net/plugins/Saturator", {}},
    };
    return list;
}

// Each row builds its own pair, so no state is shared between rows.
void register_pairs() {
    for (const Pair& p : pairs()) {
        benchmark::RegisterBenchmark(p.name, [&p](benchmark::State& state) {
            const std::unique_ptr<Peer> peer = Peer::load(p.peer_uri, p.peer_settings);
            run_pair(state, p.ours(), peer);
        })->Arg(64)->Arg(256)->MinTime(0.5);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    register_pairs();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
