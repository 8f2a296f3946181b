// Sound playback on ALSA. A sound is played whole before the call returns;
// every failure (no device, a device in use, a file that is not PCM) only
// makes the call return false, as sounds are entertainment, never needed.
#include "platform/sound/sound.h"

#include <QFile>
#include <alsa/asoundlib.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

SoundListener gListener = nullptr;

struct Wave {
  unsigned channels = 0;
  unsigned rate = 0;
  unsigned bits = 0;
  const unsigned char *samples = nullptr;
  size_t bytes = 0;
};

uint32_t Little32(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

unsigned Little16(const unsigned char *p) { return p[0] | p[1] << 8; }

// Walks the chunks of a RIFF WAVE file for its format and its samples.
bool ParseWave(const unsigned char *data, size_t size, Wave &wave) {
  if (!data || size < 12 || memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "WAVE", 4) != 0)
    return false;
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= size) {
    const unsigned char *chunk = data + at;
    size_t length = Little32(chunk + 4);
    size_t available = size - at - 8;
    if (memcmp(chunk, "fmt ", 4) == 0 && length >= 16 && length <= available) {
      if (Little16(chunk + 8) != 1) // PCM only
        return false;
      wave.channels = Little16(chunk + 10);
      wave.rate = Little32(chunk + 12);
      wave.bits = Little16(chunk + 22);
      haveFormat = true;
    } else if (memcmp(chunk, "data", 4) == 0) {
      wave.samples = chunk + 8;
      wave.bytes = length < available ? length : available;
      break;
    }
    if (length > available)
      return false;
    at += 8 + length + (length & 1); // chunks are padded to an even length
  }
  return haveFormat && wave.samples && wave.channels >= 1 && wave.channels <= 2 &&
         wave.rate >= 1000 && wave.rate <= 192000 && (wave.bits == 8 || wave.bits == 16);
}

// ALSA's own complaints (no card, no configuration) would reach standard
// error; a machine without sound is not an error here.
void SilentAlsaError(const char *, int, const char *, int, const char *, ...) {}

struct PcmCloser {
  void operator()(snd_pcm_t *pcm) const { snd_pcm_close(pcm); }
};

bool PlayOnDevice(const Wave &wave) {
  snd_lib_error_set_handler(SilentAlsaError);
  snd_pcm_t *opened = nullptr;
  // Opened without blocking: a device held by another program fails at once
  // rather than stopping the program until it is free.
  if (snd_pcm_open(&opened, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
    return false;
  std::unique_ptr<snd_pcm_t, PcmCloser> pcm(opened);
  if (snd_pcm_nonblock(pcm.get(), 0) < 0)
    return false;
  snd_pcm_format_t format = wave.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
  if (snd_pcm_set_params(pcm.get(), format, SND_PCM_ACCESS_RW_INTERLEAVED, wave.channels,
                         wave.rate, 1, 200000) < 0)
    return false;
  size_t frameBytes = wave.channels * wave.bits / 8;
  snd_pcm_uframes_t left = wave.bytes / frameBytes;
  const unsigned char *next = wave.samples;
  while (left > 0) {
    snd_pcm_sframes_t put = snd_pcm_writei(pcm.get(), next, left);
    if (put < 0)
      put = snd_pcm_recover(pcm.get(), static_cast<int>(put), 1);
    if (put < 0)
      return false;
    left -= static_cast<snd_pcm_uframes_t>(put);
    next += static_cast<size_t>(put) * frameBytes;
  }
  return snd_pcm_drain(pcm.get()) == 0;
}

std::string LowerCase(const char *name) {
  std::string key;
  for (const char *c = name; *c; ++c)
    key += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  return key;
}

} // namespace

const unsigned char *FindSound(const char *name, size_t *size) {
  static std::map<std::string, std::string> loaded;
  *size = 0;
  if (!name)
    return nullptr;
  std::string key = LowerCase(name);
  auto found = loaded.find(key);
  if (found == loaded.end()) {
    QFile file(QString::fromStdString(":/sounds/" + key + ".wav"));
    if (!file.open(QIODevice::ReadOnly))
      return nullptr;
    QByteArray bytes = file.readAll();
    found = loaded.emplace(key, std::string(bytes.constData(), bytes.size())).first;
  }
  *size = found->second.size();
  return reinterpret_cast<const unsigned char *>(found->second.data());
}

bool PlayWaveData(const unsigned char *data, size_t size) {
  Wave wave;
  return ParseWave(data, size, wave) && PlayOnDevice(wave);
}

bool PlaySoundNamed(const char *name) {
  size_t size = 0;
  const unsigned char *data = FindSound(name, &size);
  if (!data)
    return false;
  if (gListener) {
    gListener(name, data, size);
    return true;
  }
  return PlayWaveData(data, size);
}

void SetSoundListener(SoundListener listener) { gListener = listener; }
