// Our processors beside their nearest LV2 peer plug-ins (loaded through
// lilv), in one process on the same input: the same noise on both channels
// (for the octave, whose tracker finds no note in noise, a low bass note),
// 48 kHz, 64- and 256-frame blocks. Each benchmark iteration is one round of
// ours and the peer over the same frames, the order alternating from round to
// round; both sides are timed on the process's CPU clock, so work a peer hands
// to threads of its own counts as its work. The "ratio" counter is the median
// over the rounds of ours/peer, so a round the scheduler disturbed moves it
// little; the per-frame costs beside it are the means.
//
// Mono kinds run one adapter per channel, the same work as a stereo peer; the
// others run their stereo form. A mono peer likewise runs one instance per
// channel, or a single one where ours treats the pair as one signal (the
// octave follows one bass line). A peer that is not installed, or that asks
// for a host feature this program does not offer, skips its row.
//
// Every module has a row, the octave and the envelope filter one per engine.
// Where a module's defaults would do other work than its peer (the stereo
// image passes its input through; a flat EQ band could be skipped), the row
// sets the module as its name says. The peer's ports are set to the same task.
#include <benchmark/benchmark.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bv_engine/modules.hpp"
#include "fx_core/cabinet.hpp"
#include "fx_core/limiter.hpp"

namespace {

constexpr double RATE = 48000.0;
constexpr std::size_t MAX_BLOCK = 256;
constexpr std::size_t FRAMES_PER_ROUND = 4096;  // per side
constexpr std::size_t ATOM_CAPACITY = 8192;

double process_cpu_ns() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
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

// One second of a low A (55 Hz) with two overtones under the same swell.
const std::vector<float>& bass_note() {
    static const std::vector<float> samples = [] {
        constexpr double TWO_PI = 2.0 * 3.141592653589793;
        std::vector<float> s(static_cast<std::size_t>(RATE));
        for (std::size_t i = 0; i < s.size(); ++i) {
            const double t = static_cast<double>(i) / RATE;
            const double swell = 0.55 + 0.45 * std::sin(TWO_PI * 3.0 * t);
            const double note =
                0.6 * std::sin(TWO_PI * 55.0 * t) + 0.25 * std::sin(TWO_PI * 110.0 * t) + 0.1 * std::sin(TWO_PI * 165.0 * t);
            s[i] = static_cast<float>(swell * note);
        }
        return s;
    }();
    return samples;
}

float db_gain(float db) { return std::pow(10.0f, db / 20.0f); }

// ---------------------------------------------------------------------------
// A minimal LV2 host: URID map, options, bounded block length and a worker.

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
    // Paths are handed over as they are: every one is absolute.
    LV2_State_Map_Path map_path{nullptr, [](LV2_State_Map_Path_Handle, const char* path) { return strdup(path); },
                                [](LV2_State_Map_Path_Handle, const char* path) { return strdup(path); }};
    LV2_Feature map_feature{}, unmap_feature{}, options_feature{}, bounded_feature{}, map_path_feature{};
    // The worker's feature is each instance's own (its handle is the instance).
    std::array<const LV2_Feature*, 5> shared{};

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
        map_path_feature = {LV2_STATE__mapPath, &map_path};
        shared = {&map_feature, &unmap_feature, &options_feature, &bounded_feature, &map_path_feature};
    }
    ~Host() { lilv_world_free(world); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    bool offers(const char* feature_uri) const {
        if (std::strcmp(feature_uri, LV2_WORKER__schedule) == 0) return true;
        for (const LV2_Feature* f : shared) {
            if (std::strcmp(f->URI, feature_uri) == 0) return true;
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

// The worker runs in the plug-in's own thread, as in a host that renders
// offline: the jobs a run() schedules are done right after it, inside the
// peer's timed span, and their responses delivered before the next run().
class Worker {
public:
    Worker() : schedule_{this, &Worker::schedule} {}
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    const LV2_Feature* feature() { return &feature_; }
    void attach(LilvInstance* instance) {
        interface_ = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
        handle_ = lilv_instance_get_handle(instance);
    }

    // Does the scheduled jobs and hands back their responses.
    void finish_cycle() {
        if (interface_ == nullptr) return;
        while (!jobs_.empty()) {
            std::vector<std::vector<std::uint8_t>> jobs;
            jobs.swap(jobs_);
            for (const auto& job : jobs) {
                interface_->work(handle_, &Worker::respond, this, static_cast<std::uint32_t>(job.size()), job.data());
            }
        }
        std::vector<std::vector<std::uint8_t>> responses;
        responses.swap(responses_);
        for (const auto& r : responses) interface_->work_response(handle_, static_cast<std::uint32_t>(r.size()), r.data());
        if (interface_->end_run != nullptr) interface_->end_run(handle_);
    }

private:
    static LV2_Worker_Status schedule(LV2_Worker_Schedule_Handle h, std::uint32_t size, const void* data) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        static_cast<Worker*>(h)->jobs_.emplace_back(bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle h, std::uint32_t size, const void* data) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        static_cast<Worker*>(h)->responses_.emplace_back(bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }

    LV2_Worker_Schedule schedule_;
    LV2_Feature feature_{LV2_WORKER__schedule, &schedule_};
    const LV2_Worker_Interface* interface_ = nullptr;
    LV2_Handle handle_ = nullptr;
    std::vector<std::vector<std::uint8_t>> jobs_, responses_;
};

// The buffers of the channels an instance reads and writes.
struct Channels {
    std::size_t count;
    float* in[2];
    float* out[2];
};

// One plug-in instance with every port connected: its first audio inputs and
// outputs to the channels given (further audio inputs, such as a sidechain,
// read silence), controls at their defaults unless set, atom inputs an empty
// sequence.
class Instance {
public:
    Instance() = default;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    ~Instance() {
        if (instance_ != nullptr) {
            lilv_instance_deactivate(instance_);
            lilv_instance_free(instance_);
        }
    }

    bool connect(const LilvPlugin* plugin, const std::vector<PortSetting>& settings, const Channels& channels) {
        Host& h = host();
        LilvWorld* w = h.world;
        LilvNode* audio = lilv_new_uri(w, LV2_CORE__AudioPort);
        LilvNode* control = lilv_new_uri(w, LV2_CORE__ControlPort);
        LilvNode* atom = lilv_new_uri(w, LV2_ATOM__AtomPort);
        LilvNode* input = lilv_new_uri(w, LV2_CORE__InputPort);
        LilvNode* optional = lilv_new_uri(w, LV2_CORE__connectionOptional);
        LilvNode* minimum_size = lilv_new_uri(w, LV2_RESIZE_PORT__minimumSize);
        chunk_type_ = h.urids.map(LV2_ATOM__Chunk);
        sequence_type_ = h.urids.map(LV2_ATOM__Sequence);

        std::vector<const LV2_Feature*> features(h.shared.begin(), h.shared.end());
        features.push_back(worker_.feature());
        features.push_back(nullptr);
        instance_ = lilv_plugin_instantiate(plugin, RATE, features.data());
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
                    if (audio_in < channels.count) buffer = channels.in[audio_in];
                    ++audio_in;
                } else {
                    buffer = audio_out < channels.count ? channels.out[audio_out] : spare_.data();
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
                std::size_t bytes = ATOM_CAPACITY;
                if (LilvNodes* sizes = lilv_port_get_value(plugin, port, minimum_size)) {
                    const LilvNode* size = lilv_nodes_get_first(sizes);
                    if (size != nullptr && lilv_node_is_int(size)) {
                        bytes = std::max(bytes, static_cast<std::size_t>(std::max(lilv_node_as_int(size), 0)));
                    }
                    lilv_nodes_free(sizes);
                }
                auto& buffer = is_input ? atom_in_.emplace_back() : atom_out_.emplace_back();
                buffer.assign((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t), 0);
                if (is_input) clear_sequence(buffer);
                lilv_instance_connect_port(instance_, i, buffer.data());
            } else if (!lilv_port_has_property(plugin, port, optional)) {
                ok = false;  // a port kind this host cannot feed
            }
        }
        ok = ok && audio_in >= channels.count && audio_out >= channels.count;
        if (ok) {
            worker_.attach(instance_);
            lilv_instance_activate(instance_);
            worker_.finish_cycle();
        }
        for (LilvNode* n : {audio, control, atom, input, optional, minimum_size}) lilv_node_free(n);
        if (!ok && instance_ != nullptr) {
            lilv_instance_free(instance_);
            instance_ = nullptr;
        }
        return ok;
    }

    void run(std::size_t frames) {
        for (auto& buffer : atom_out_) {
            auto* a = reinterpret_cast<LV2_Atom*>(buffer.data());
            a->size = static_cast<std::uint32_t>(buffer.size() * sizeof(std::uint64_t) - sizeof(LV2_Atom));
            a->type = chunk_type_;
        }
        lilv_instance_run(instance_, static_cast<std::uint32_t>(frames));
        worker_.finish_cycle();
    }

    // Restores a state whose one property is a path (the plug-in's other
    // properties keep their defaults); false when it has no state.
    bool restore_path(const char* key_uri, const std::string& path) {
        const auto* state =
            static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
        if (state == nullptr) return false;
        struct Value {
            LV2_URID key, type;
            const std::string* path;
        };
        Host& h = host();
        Value value{h.urids.map(key_uri), h.urids.map(LV2_ATOM__Path), &path};
        const LV2_State_Retrieve_Function retrieve = [](LV2_State_Handle handle, std::uint32_t key, std::size_t* size,
                                                        std::uint32_t* type, std::uint32_t* flags) -> const void* {
            const auto* v = static_cast<const Value*>(handle);
            if (key != v->key) return nullptr;
            *size = v->path->size() + 1;
            *type = v->type;
            *flags = LV2_STATE_IS_POD;
            return v->path->c_str();
        };
        std::vector<const LV2_Feature*> features(h.shared.begin(), h.shared.end());
        features.push_back(worker_.feature());
        features.push_back(nullptr);
        const bool restored =
            state->restore(lilv_instance_get_handle(instance_), retrieve, &value, 0, features.data()) == LV2_STATE_SUCCESS;
        worker_.finish_cycle();
        return restored;
    }

private:
    void clear_sequence(std::vector<std::uint64_t>& buffer) const {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(buffer.data());
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->atom.type = sequence_type_;
        seq->body.unit = 0;
        seq->body.pad = 0;
    }

    LilvInstance* instance_ = nullptr;
    Worker worker_;
    LV2_URID chunk_type_ = 0, sequence_type_ = 0;
    std::vector<float> controls_;
    std::array<float, MAX_BLOCK> silence_{}, spare_{};
    // std::vector<std::vector> keeps each buffer in place as more are added.
    std::vector<std::vector<std::uint64_t>> atom_in_, atom_out_;
};

// How a mono plug-in meets the two channels.
enum class MonoPeer : std::uint8_t {
    PerChannel,  // one instance per channel
    Once,        // one instance: ours, too, treats the pair as one signal
};

// A peer over two channels: one stereo instance, or one or two of a mono
// plug-in.
class Peer {
public:
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    static std::unique_ptr<Peer> load(const char* uri, const std::vector<PortSetting>& settings, MonoPeer mono) {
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

        LilvNode* audio = lilv_new_uri(h.world, LV2_CORE__AudioPort);
        LilvNode* output = lilv_new_uri(h.world, LV2_CORE__OutputPort);
        const std::uint32_t outputs = lilv_plugin_get_num_ports_of_class(plugin, audio, output, nullptr);
        lilv_node_free(audio);
        lilv_node_free(output);
        if (outputs == 0) return nullptr;

        auto peer = std::unique_ptr<Peer>(new Peer);
        Peer& p = *peer;
        const auto connect = [&](const Channels& channels) {
            return p.instances_.emplace_back(std::make_unique<Instance>())->connect(plugin, settings, channels);
        };
        const bool connected =
            outputs == 1 ? connect({1, {p.in_[0].data(), nullptr}, {p.out_[0].data(), nullptr}}) &&
                               (mono == MonoPeer::Once ||
                                connect({1, {p.in_[1].data(), nullptr}, {p.out_[1].data(), nullptr}}))
                         : connect({2, {p.in_[0].data(), p.in_[1].data()}, {p.out_[0].data(), p.out_[1].data()}});
        if (!connected) return nullptr;
        return peer;
    }

    bool restore_path(const char* key_uri, const std::string& path) {
        for (auto& instance : instances_) {
            if (!instance->restore_path(key_uri, path)) return false;
        }
        return true;
    }

    const std::array<float, MAX_BLOCK>& left_output() const { return out_[0]; }

    void run(const float* left, const float* right, std::size_t frames) {
        std::copy_n(left, frames, in_[0].begin());
        std::copy_n(right, frames, in_[1].begin());
        for (auto& instance : instances_) instance->run(frames);
        benchmark::DoNotOptimize(out_[0].data());
        benchmark::DoNotOptimize(out_[1].data());
    }

private:
    Peer() = default;

    std::array<std::array<float, MAX_BLOCK>, 2> in_{}, out_{};
    std::vector<std::unique_ptr<Instance>> instances_;
};

// ---------------------------------------------------------------------------
// Ours

// Processes one stereo block in place.
using Ours = std::function<void(std::span<float>, std::span<float>)>;

struct ControlSetting {
    std::string_view key;
    float value;
};

// The module at its catalog defaults, but for the controls set.
Ours module_at(bv_engine::ModuleKind kind, const std::vector<ControlSetting>& settings = {}) {
    const auto spec = bv_engine::module_spec(kind);
    std::array<float, bv_engine::MAX_CONTROLS> values{};
    for (std::size_t i = 0; i < spec.controls.size(); ++i) values[i] = spec.controls[i].default_value;
    for (const ControlSetting& s : settings) values[spec.control_index(s.key).value()] = s.value;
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
// The cabinet's peer convolves the same impulse response, read from a file.

// A mono 32-bit float WAV file.
bool write_wav(const std::filesystem::path& path, const std::vector<float>& samples, std::uint32_t rate) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const auto u32 = [&](std::uint32_t v) { std::fwrite(&v, 4, 1, f); };
    const auto u16 = [&](std::uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * sizeof(float));
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + data_bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(3);  // IEEE float
    u16(1);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(32);
    std::fwrite("data", 1, 4, f);
    u32(data_bytes);
    std::fwrite(samples.data(), sizeof(float), samples.size(), f);
    return std::fclose(f) == 0;
}

// The impulse response of the cabinet's default voicing ("Fifteen"), restored
// as the peer's state; true once the peer's output shows it convolving.
bool load_cabinet_response(Peer& peer) {
    const auto rate = static_cast<std::uint32_t>(RATE);
    const std::vector<float> impulse = fx_core::cabinet_response(fx_core::design_cabinet(fx_core::CabinetVoicing{5}, rate));
    char folder[] = "/tmp/bv-peers-XXXXXX";
    if (mkdtemp(folder) == nullptr) return false;
    const std::filesystem::path path = std::filesystem::path(folder) / "cabinet.wav";
    bool loaded = write_wav(path, impulse, rate) &&
                  peer.restore_path("http://gareus.org/oss/lv2/zeroconvolv#ir", path.string());
    // The file loads in the worker; a pulse's answer beyond its own frame
    // shows the response in place.
    std::array<float, 64> pulse{}, silence{};
    pulse[0] = 1.0f;
    for (int attempt = 0; loaded && attempt < 100; ++attempt) {
        peer.run(pulse.data(), pulse.data(), pulse.size());
        const auto& out = peer.left_output();
        if (std::any_of(out.begin() + 1, out.begin() + 64, [](float v) { return v != 0.0f; })) break;
        for (int b = 0; b < 8; ++b) peer.run(silence.data(), silence.data(), silence.size());
        if (attempt == 99) loaded = false;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return loaded;
}

// ---------------------------------------------------------------------------
// The pairs

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void run_pair(benchmark::State& state, Ours ours, const std::unique_ptr<Peer>& peer, const std::vector<float>& input) {
    const std::size_t block = static_cast<std::size_t>(state.range(0));
    const std::size_t blocks = FRAMES_PER_ROUND / block;
    std::array<float, MAX_BLOCK> left{}, right{};
    std::size_t ours_position = 0, peer_position = 0;

    const auto run_ours = [&] {
        const double start = process_cpu_ns();
        for (std::size_t b = 0; b < blocks; ++b) {
            std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(ours_position), block, left.begin());
            std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(ours_position), block, right.begin());
            ours(std::span<float>(left.data(), block), std::span<float>(right.data(), block));
            benchmark::DoNotOptimize(left.data());
            benchmark::DoNotOptimize(right.data());
            ours_position = (ours_position + block) % (input.size() - MAX_BLOCK);
        }
        return process_cpu_ns() - start;
    };
    const auto run_peer = [&] {
        const double start = process_cpu_ns();
        for (std::size_t b = 0; b < blocks; ++b) {
            const float* source = input.data() + peer_position;
            peer->run(source, source, block);
            peer_position = (peer_position + block) % (input.size() - MAX_BLOCK);
        }
        return process_cpu_ns() - start;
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
    Pair(const char* row, std::function<Ours()> make_ours, const char* uri, std::vector<PortSetting> settings,
         MonoPeer mono = MonoPeer::PerChannel, const std::vector<float>& (*signal)() = noise,
         bool (*prepare_peer)(Peer&) = nullptr)
        : name(row),
          ours(std::move(make_ours)),
          peer_uri(uri),
          peer_settings(std::move(settings)),
          mono_peer(mono),
          input(signal),
          prepare(prepare_peer) {}

    const char* name;
    std::function<Ours()> ours;
    const char* peer_uri;
    std::vector<PortSetting> peer_settings;
    MonoPeer mono_peer;
    const std::vector<float>& (*input)();
    // Runs once the peer is loaded; false skips the row.
    bool (*prepare)(Peer&);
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
        {"sample_peak_limiter/x42_dpl", [] { return module_at(K::Limiter); }, "http://gareus.org/oss/lv2/dpl#stereo",
         {{"truepeak", 0.0f}}},
        {"compressor/lsp_compressor_stereo", [] { return module_at(K::Comp); },
         "http://lsp-plug.in/plugins/lv2/compressor_stereo", {}},
        {"compressor/calf_compressor", [] { return module_at(K::Comp); }, "http://calf.sourceforge.net/plugins/Compressor",
         {}},
        {"compressor/zam_comp_x2", [] { return module_at(K::Comp); }, "urn:zamaudio:ZamCompX2", {{"thr", -20.0f}}},
        {"compressor/x42_darc", [] { return module_at(K::Comp); }, "http://gareus.org/oss/lv2/darc#stereo", {}},
        {"plate_reverb/calf_reverb", [] { return module_at(K::Reverb); }, "http://calf.sourceforge.net/plugins/Reverb",
         {}},
        {"chorus/calf_multi_chorus", [] { return module_at(K::Chorus); },
         "http://calf.sourceforge.net/plugins/MultiChorus", {}},
        {"drive/calf_saturator", [] { return module_at(K::Drive); }, "http://calf.sourceforge.net/plugins/Saturator",
         {}},

        // Gate: a peak detector with hysteresis, the gate's threshold, times and
        // a deep floor (the peer's deepest, -72 dB).
        {"gate/lsp_gate_stereo", [] { return module_at(K::Gate); }, "http://lsp-plug.in/plugins/lv2/gate_stereo",
         {{"scm", 0.0f},
          {"scr", 22.0f},
          {"gt", db_gain(-62.0f)},
          {"gh", 1.0f},
          {"ht", db_gain(-5.0f)},
          {"at", 1.5f},
          {"rt", 140.0f},
          {"gr", db_gain(-72.0f)}}},
        // EQ: the same five biquads (high-pass, shelves, two bells). The bands
        // are set off zero so that neither side can skip a flat one.
        {"eq_bands_set/calf_equalizer_8band",
         [] { return module_at(K::Eq, {{"low", 3.0f}, {"low_mid", -2.0f}, {"high_mid", 2.0f}, {"high", -3.0f}}); },
         "http://calf.sourceforge.net/plugins/Equalizer8Band",
         {{"hp_active", 1.0f}, {"hp_freq", 32.0f},        {"hp_mode", 0.0f},       {"hp_q", 0.707f},
          {"lp_active", 0.0f}, {"ls_active", 1.0f},       {"ls_freq", 60.0f},      {"ls_level", db_gain(3.0f)},
          {"ls_q", 0.7f},      {"p1_active", 1.0f},       {"p1_freq", 250.0f},     {"p1_level", db_gain(-2.0f)},
          {"p1_q", 0.9f},      {"p2_active", 1.0f},       {"p2_freq", 900.0f},     {"p2_level", db_gain(2.0f)},
          {"p2_q", 1.0f},      {"p3_active", 0.0f},       {"p4_active", 0.0f},     {"hs_active", 1.0f},
          {"hs_freq", 4000.0f}, {"hs_level", db_gain(-3.0f)}, {"hs_q", 0.7f}}},
        // Octave, classic engine: the whole signal (ours: the pair's mono sum)
        // shifted an octave down, 40 % over the full dry signal; the peer in
        // its lowest-latency mode.
        {"octave/gx_detune_octave_down", [] { return module_at(K::Octave); },
         "http://guitarix.sourceforge.net/plugins/gx_detune_#_detune_",
         {{"DETUNE", 0.0f}, {"OCTAVE", 2.0f}, {"LATENCY", 2.0f}, {"WET", 40.0f}, {"DRY", 100.0f}, {"BYPASS", 1.0f}},
         MonoPeer::Once, bass_note},
        // Octave, studio engine: tracked voices one and two octaves down under
        // the dry signal, at the module's voice levels.
        {"octave_studio/gx_oc_2", [] { return module_at(K::Octave, {{"engine", 1.0f}}); },
         "http://guitarix.sourceforge.net/plugins/gx_oc_2_#_oc_2_",
         {{"DIRECT", 1.0f}, {"OCTAVE1", 0.55f}, {"OCTAVE2", 0.2f}}, MonoPeer::Once, bass_note},
        // Cabinet: the same impulse response (2880 taps) at zero latency, the
        // peer's one mono file on both channels.
        {"cabinet/x42_zeroconvolv", [] { return module_at(K::Cab); }, "http://gareus.org/oss/lv2/zeroconvolv#Stereo",
         {}, MonoPeer::PerChannel, noise, load_cabinet_response},
        // Delay: 320 ms, feedback 0.28 crossing the channels, 22 % wet over the
        // dry signal, a tone filter in the loop (the peer's "Tape" medium).
        {"delay/calf_vintage_delay", [] { return module_at(K::Delay); },
         "http://calf.sourceforge.net/plugins/VintageDelay",
         {{"timing", 1.0f},
          {"ms", 320.0f},
          {"subdiv", 4.0f},
          {"time_l", 4.0f},
          {"time_r", 4.0f},
          {"feedback", 0.28f},
          {"amount", 0.22f},
          {"dry", 1.0f},
          {"mix_mode", 1.0f},
          {"medium", 1.0f}}},
        // Plate: the plate's nearer peer, a tank reverb.
        {"plate_reverb/dragonfly_plate", [] { return module_at(K::Reverb); }, "urn:dragonfly:plate",
         {{"dry_level", 100.0f},
          {"early_level", 18.0f},
          {"algorithm", 2.0f},
          {"predelay", 18.0f},
          {"decay", 1.5f},
          {"low_cut", 0.0f},
          {"high_cut", 16000.0f},
          {"early_damp", 7000.0f}}},
        // Envelope filter, classic engine: a resonant two-pole low-pass swept
        // from 115 to 1565 Hz by a 3.5 ms / 210 ms follower, 78 % wet.
        {"envelope/calf_envelope_filter", [] { return module_at(K::Envelope); },
         "http://calf.sourceforge.net/plugins/EnvelopeFilter",
         {{"mode", 0.0f},
          {"res", 4.73f},
          {"lower", 115.0f},
          {"upper", 1565.0f},
          {"attack", 3.5f},
          {"release", 210.0f},
          {"mix", 0.78f},
          {"gain", db_gain(18.0f)},
          {"level_out", 1.0f}}},
        // Envelope filter, studio engine: swept from 115 Hz over 3.75 octaves at
        // Q 1.9 by a 3.2 ms / 160 ms follower, 84 % wet.
        {"envelope_studio/calf_envelope_filter", [] { return module_at(K::Envelope, {{"engine", 1.0f}}); },
         "http://calf.sourceforge.net/plugins/EnvelopeFilter",
         {{"mode", 0.0f},
          {"res", 1.9f},
          {"lower", 115.0f},
          {"upper", 1547.0f},
          {"attack", 3.2f},
          {"release", 160.0f},
          {"mix", 0.84f},
          {"gain", db_gain(24.0f)},
          {"level_out", 1.0f}}},
        // Preamp: a tube stage and a bass, middle and treble tone stack.
        {"preamp/gx_studiopre_st", [] { return module_at(K::Preamp); },
         "http://guitarix.sourceforge.net/plugins/gx_studiopre_st#studiopre_st", {}},
        // Dynamic EQ: a 120 Hz bell cut by up to 6 dB above -24 dB, ratio 2.5,
        // 6 dB knee, 8 ms / 110 ms.
        {"dynamic_eq/zam_dynamic_eq", [] { return module_at(K::DynamicEq); }, "urn:zamaudio:ZamDynamicEQ",
         {{"togglepeak", 1.0f},
          {"togglelow", 0.0f},
          {"togglehigh", 0.0f},
          {"detectfreq", 120.0f},
          {"targetfreq", 120.0f},
          {"thr", -24.0f},
          {"rat", 2.5f},
          {"kn", 6.0f},
          {"att", 8.0f},
          {"rel", 110.0f},
          {"max", 6.0f},
          {"boostcut", 0.0f}}},
        // Expander: downward below -40 dB, ratio 3, 6 dB knee, 4 dB hysteresis,
        // 0.8 ms / 90 ms, a peak detector on the louder channel.
        {"expander/lsp_expander_stereo", [] { return module_at(K::Expander); },
         "http://lsp-plug.in/plugins/lv2/expander_stereo",
         {{"em", 0.0f},
          {"scm", 0.0f},
          {"scs", 5.0f},
          {"scr", 12.0f},
          {"al", db_gain(-40.0f)},
          {"rrl", db_gain(-4.0f)},
          {"at", 0.8f},
          {"rt", 90.0f},
          {"er", 3.0f},
          {"kn", db_gain(-6.0f)}}},
        // Acoustic room: early reflections and a modulated late tank, 18 ms
        // pre-delay, 1.5 s decay, 95 Hz to 9.8 kHz input band, a quarter wet.
        {"acoustic_room/dragonfly_room", [] { return module_at(K::AcousticRoom); }, "urn:dragonfly:room",
         {{"dry_level", 75.0f},
          {"early_level", 17.0f},
          {"late_level", 8.0f},
          {"width", 118.0f},
          {"predelay", 18.0f},
          {"decay", 1.5f},
          {"diffuse", 75.0f},
          {"spin", 0.46f},
          {"in_high_cut", 9800.0f},
          {"in_low_cut", 95.0f},
          {"late_damp", 4100.0f},
          {"low_boost", 0.0f}}},
        // Stereo image: the side signal widened by half again.
        {"stereo_image_width_1_5/calf_stereo_tools", [] { return module_at(K::StereoImage, {{"width", 1.5f}}); },
         "http://calf.sourceforge.net/plugins/StereoTools", {{"slev", 1.5f}}},
    };
    return list;
}

// Each row builds its own pair, so no state is shared between rows.
void register_pairs() {
    for (const Pair& p : pairs()) {
        benchmark::RegisterBenchmark(p.name, [&p](benchmark::State& state) {
            const std::unique_ptr<Peer> peer = Peer::load(p.peer_uri, p.peer_settings, p.mono_peer);
            const char* failure = nullptr;
            if (!peer) {
                failure = "peer plug-in not installed or not loadable";
            } else if (p.prepare != nullptr && !p.prepare(*peer)) {
                failure = "peer plug-in did not take its setting";
            }
            if (failure != nullptr) {
                state.SkipWithError(failure);
                for (auto _ : state) {
                }
                return;
            }
            run_pair(state, p.ours(), peer, p.input());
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
