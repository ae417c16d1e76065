#pragma once
// The dispatcher's audio side in the program: the audio controller, with
// the application's notice for what an apply reports.
#include "brontavale/audio/audio_controller.hpp"
#include "brontavale/audio/host.hpp"
#include "brontavale/state/services.hpp"

namespace brontavale {

class ControllerAudioSink final : public AudioSink {
public:
    ControllerAudioSink(AudioController& audio, NoticeBoard& notice) : audio_(&audio), notice_(&notice) {}

    void publish_rack(const bv_engine::RackState& rack) override { audio_->publish_rack(rack); }
    void set_bypass(bool on) override { audio_->set_bypass(on); }
    bool audio_active() override { return audio_->audio_active(); }
    void toggle_demo_riff() override { audio_->toggle_demo_riff(); }
    void select_demo_riff(std::uint8_t index) override { audio_->select_demo_riff(index); }
    bv_engine::StoredAudio& audio_draft() override { return audio_->audio_draft(); }
    // Applies the draft against the settings record, for the current rack.
    void start_audio_apply(AppState& app) override;
    void start_device_query() override { audio_->start_device_query(); }

private:
    AudioController* audio_;
    NoticeBoard* notice_;
};

}  // namespace brontavale
