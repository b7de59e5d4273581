// Stand-in for the sound CPU and the YM2610 until they are built: commands
// are dropped, the reply latch reads 0 and no audio is produced.
#include "sound_bus.h"
#include "ym_audio.h"

int sound_init(const uint8_t*, uint64_t, const uint8_t*, const uint8_t* const*, const uint64_t*, int) { return 0; }
void sound_reset() {}
void sound_select_bios(int) {}
void sound_write_command(uint8_t) {}
uint8_t sound_read_reply() { return 0; }
void sound_catch_up() {}
uint64_t sound_fetch_samples(AudioFrame*, uint64_t) { return 0; }
