// The scan's tones. Any audio failure is ignored: sound is a convenience.

interface Tone {
  hz: number;
  at: number;
  seconds: number;
}

const SUCCESS: Tone[] = [{ hz: 880, at: 0, seconds: 0.08 }];
const FAILURE: Tone[] = [
  { hz: 220, at: 0, seconds: 0.18 },
  { hz: 180, at: 0.22, seconds: 0.22 },
];
const GAIN = 0.15;
const CLOSE_AFTER_MS = 800;

export function playFeedback(ok: boolean): void {
  try {
    const audio = new AudioContext();
    for (const tone of ok ? SUCCESS : FAILURE) {
      const oscillator = audio.createOscillator();
      const gain = audio.createGain();
      oscillator.frequency.value = tone.hz;
      gain.gain.value = GAIN;
      oscillator.connect(gain).connect(audio.destination);
      oscillator.start(audio.currentTime + tone.at);
      oscillator.stop(audio.currentTime + tone.at + tone.seconds);
    }
    setTimeout(() => void audio.close().catch(() => {}), CLOSE_AFTER_MS);
  } catch {
    // No audio output: the feedback stays visible.
  }
}
