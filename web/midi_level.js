// How loud a MIDI tune comes out of the preview's synthesizer: as loud as the saver plays it. The
// rule and its constants are the player's own, src/sound/midi_level.h (MidiSynthGain and
// MidiLimiter); the page test reads that header and holds these constants to it.

// FluidSynth's "synth.gain" (its own default is 0.2).
export const MidiSynthGain = 1.5;
// The highest level let through, -1 dB below full scale.
export const MidiLimiterCeiling = 0.891;
export const MidiLimiterReleaseSeconds = 0.2;

// A stereo peak limiter over blocks of float samples, in place, its state carried from one block
// to the next: the gain follows the louder channel's peak at once when it passes the ceiling (so
// no sample ever does) and recovers with a time constant of MidiLimiterReleaseSeconds. A sample
// that is not a number never enters the envelope; it becomes silence.
export function midiLimiter(sampleRate) {
  const ceiling = Math.fround(MidiLimiterCeiling);
  const release = Math.fround(Math.exp(-1 / (MidiLimiterReleaseSeconds * Math.max(sampleRate, 1))));
  let envelope = 0;
  return (left, right) => {
    for (let i = 0; i < left.length; i++) {
      const l = left[i];
      const r = right[i];
      envelope *= release;
      if (Math.abs(l) > envelope && Number.isFinite(l)) envelope = Math.abs(l);
      if (Math.abs(r) > envelope && Number.isFinite(r)) envelope = Math.abs(r);
      const gain = envelope > ceiling ? ceiling / envelope : 1;
      left[i] = Number.isFinite(l) ? l * gain : 0;
      right[i] = Number.isFinite(r) ? r * gain : 0;
    }
  };
}
