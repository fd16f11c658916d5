#include "Code/Tambrel/AudioControl.h"

#include <fluidsynth.h>

#include <string>

#include "Code/Tambrel/RenderControl.h"
#include "Code/Tambrel/SoundFontPath.h"
#include "Code/Tambrel/Tambrel.h"

namespace tambrel {

// ---- the synthesizer ------------------------------------------------------------------------

AudioPath::AudioPath() {
  settings_ = new_fluid_settings();
  if (!settings_) Fail(0, L"Error creating audio path.", L"AudioPath::AudioPath NewAUGraph");
  // The player's clock is the frames rendered, so that a song renders as fast as the machine
  // allows and every event lands on its frame.
  status_ = fluid_settings_setstr(settings_, "player.timing-source", "sample");
  if (status_ == FLUID_FAILED) {
    delete_fluid_settings(settings_);
    Fail(status_, L"Error opening audio path.", L"AudioPath::AudioPath AUGraphOpen");
  }
  if (fluid_settings_setnum(settings_, "synth.sample-rate", 44100.0) == FLUID_FAILED ||
      fluid_settings_setnum(settings_, "synth.gain", kSynthesizerGain) == FLUID_FAILED) {
    delete_fluid_settings(settings_);
    Fail(FLUID_FAILED, L"Error initialising audio path.", L"AudioPath::AudioPath AUGraphInitialize");
  }
  synth_ = new_fluid_synth(settings_);
  if (!synth_) {
    delete_fluid_settings(settings_);
    Fail(0, L"Error adding synth to audio path.", L"AudioPath::buildGraph AUGraphNewNode synth");
  }
}

AudioPath::~AudioPath() {
  delete_fluid_synth(synth_);
  delete_fluid_settings(settings_);
}

Synth::Synth(AudioPath& path) : synth_(path.GetSynth()) {
  double rate = 0;
  if (fluid_settings_getnum(path.GetSettings(), "synth.sample-rate", &rate) == FLUID_FAILED || rate != 44100.0)
    Fail(FLUID_FAILED, L"Unable to configure synthesizer.", L"Synth::Synth AudioUnitSetProperty");
  // Looked up for every export, so that a soundfont installed (or named) since is found.
  const std::string soundFont = FindSoundFont();
  status_ = soundFont.empty() ? FLUID_FAILED : fluid_synth_sfload(synth_, soundFont.c_str(), 1);
  if (status_ == FLUID_FAILED)
    Fail(status_, L"No General MIDI sound font is installed (Debian package timgm6mb-soundfont).",
         L"Synth::Synth fluid_synth_sfload");
}

OutputUnit::OutputUnit(AudioPath& path) : synth_(path.GetSynth()) {
  // The format rendered is fixed; what the synthesizer reports must agree with it.
  double rate = 0;
  int channels = 0;
  status_ = fluid_settings_getnum(path.GetSettings(), "synth.sample-rate", &rate);
  if (status_ == FLUID_OK) status_ = fluid_settings_getint(path.GetSettings(), "synth.audio-channels", &channels);
  if (status_ == FLUID_FAILED)
    Fail(status_, L"Unable to retrieve ouput device configuration.", L"OutputUnit::OutputUnit AudioUnitGetProperty");
  if (rate != format_.sampleRate || channels != 1)  // one stereo pair
    Fail(FLUID_FAILED, L"Unable to configure ouput device.", L"OutputUnit::OutputUnit AudioUnitSetProperty");
}

// ---- the controller -------------------------------------------------------------------------

AudioControl::AudioControl(const char* midiFile, const char* destinationFolder, const char* destinationName) {
  if (!midiFile || !destinationName || !destinationFolder)
    Fail(error_, L"Invalid destination file specified.", L"AudioControl::AudioControl Invalid argument");
  // What is made before a failure is deleted by the members' own destructors.
  path_ = std::make_unique<AudioPath>();
  synth_ = std::make_unique<Synth>(*path_);
  output_ = std::make_unique<OutputUnit>(*path_);
  render_ = std::make_unique<RenderControl>(output_.get(), destinationFolder, destinationName);
  midi_ = std::make_unique<MIDIControl>(path_.get(), midiFile);
}

AudioControl::~AudioControl() {
  // The render thread ends before the player and the synthesizer it renders from go.
  render_.reset();
  midi_.reset();
  output_.reset();
  synth_.reset();
  path_.reset();
}

double AudioControl::Capture() { return render_->RenderAudio(midi_.get(), path_.get()); }
bool AudioControl::IsRunning() const { return render_->IsRunning(); }
bool AudioControl::Capturing() const { return render_->Started(); }
void AudioControl::Cancel() { render_->CancelRender(); }
void AudioControl::Finalise(bool& closed) { render_->Finalise(closed); }

}  // namespace tambrel

// ---- the exports ----------------------------------------------------------------------------

namespace {

tambrel::AudioControl* _audioCntrl = nullptr;
const wchar_t* _errorMessage = nullptr;

// Runs an export's work; a failure keeps its technical text, anything else the export's own.
template <typename Work>
bool Guarded(const wchar_t* fatalText, Work work) {
  try {
    work();
    return true;
  } catch (tambrel::AudioError* error) {
    _errorMessage = error->GetErrorMessage();
    delete error;
  } catch (...) {
    _errorMessage = fatalText;
  }
  return false;
}

}  // namespace

bool Initialise(const char* midiFile, const char* destinationFolder, const char* destinationName) {
  _errorMessage = nullptr;
  if (_audioCntrl && _audioCntrl->IsRunning()) {
    _errorMessage = L"Initialise() called out of order";
    return false;
  }
  // An export that was never finalised (or whose Finalise failed) ends here.
  delete _audioCntrl;
  _audioCntrl = nullptr;
  return Guarded(L"Initialise() Fatal error occurred!", [&] {
    _audioCntrl = new tambrel::AudioControl(midiFile, destinationFolder, destinationName);
  });
}

double Capture() {
  if (_errorMessage) return -1.0;
  if (!_audioCntrl || _audioCntrl->Capturing()) {
    _errorMessage = L"Capture() called out of order";
    return -1.0;
  }
  double seconds = -1.0;
  if (!Guarded(L"Capture() Fatal error occurred!", [&] { seconds = _audioCntrl->Capture(); })) return -1.0;
  return seconds;
}

bool IsRunning() { return !_errorMessage && _audioCntrl && _audioCntrl->IsRunning(); }

bool CancelSave() {
  if (_errorMessage) return false;
  if (!_audioCntrl || !_audioCntrl->Capturing()) {
    _errorMessage = L"CancelSave() called out of order";
    return false;
  }
  return Guarded(L"CancelSave() Fatal error occurred!", [&] { _audioCntrl->Cancel(); });
}

bool Finalise() {
  if (!_audioCntrl || _audioCntrl->IsRunning()) {
    if (!_errorMessage) _errorMessage = L"Finalise() called out of order";
    return false;
  }
  if (_errorMessage) {
    // An export that failed earlier still lets go of its file and its synthesizer; the earlier
    // text stays.
    delete _audioCntrl;
    _audioCntrl = nullptr;
    return false;
  }
  bool closed = false;
  const bool done = Guarded(L"Finalise() Fatal error occurred!", [&] { _audioCntrl->Finalise(closed); });
  if (closed) {
    delete _audioCntrl;
    _audioCntrl = nullptr;
  }
  return done;
}

const wchar_t* GetErrorMessage() { return _errorMessage; }
