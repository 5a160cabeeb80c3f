// sound_adjustments.js - the key, the tempo and the channel of the song's sound, changed live
//
// The tempo is the media element's own playbackRate, with its pitch kept (preservesPitch), so
// the sound's clock, which the picture follows, runs at the tempo: every screen stays on its
// pack. The key is shifted by SoundTouch's AudioWorklet (@soundtouchjs/audio-worklet, MPL-2.0,
// shipped as its own files in soundtouch/), and the channel chosen through Web Audio. The sound
// goes through Web Audio only from the first change of key or channel on: until then the browser
// plays it as it is.

export const kKeyRange = Object.freeze({ lowest: -12, highest: 12, step: 1 });
export const kTempoRange = Object.freeze({ lowest: 0.5, highest: 2, step: 0.05 });
export const kChannels = Object.freeze(['both', 'left', 'right']);

// The channel of a stereo sound that `left` and `right` keep, in both speakers.
const kChannelIndex = { left: 0, right: 1 };

export class SoundAdjustments {
  key = 0;
  tempo = 1;
  channel = 'both';
  #sound;
  #graph = null;
  #building = null;

  constructor(sound) {
    this.#sound = sound;
    sound.preservesPitch = true;
    // A new sound starts at the element's default rate: the tempo set stays.
    sound.addEventListener('loadedmetadata', () => this.#applyTempo());
  }

  // The node every sound passes last on its way out, once Web Audio carries it; null before.
  get output() {
    return this.#graph?.output ?? null;
  }

  setTempo(tempo) {
    const { lowest, highest, step } = kTempoRange;
    this.tempo = Math.min(highest, Math.max(lowest, Math.round(tempo / step) * step));
    this.#applyTempo();
  }

  async setKey(semitones) {
    const { lowest, highest } = kKeyRange;
    this.key = Math.min(highest, Math.max(lowest, Math.round(semitones)));
    await this.#connect();
  }

  async setChannel(channel) {
    this.channel = kChannels.includes(channel) ? channel : 'both';
    await this.#connect();
  }

  #applyTempo() {
    this.#sound.preservesPitch = true;
    this.#sound.playbackRate = this.tempo;
    this.#sound.defaultPlaybackRate = this.tempo;
  }

  // The Web Audio graph: the element's sound, the channel kept, the key's shift, the output.
  async #build() {
    const { SoundTouchNode } = await import('./soundtouch/SoundTouchNode.js');
    const context = new AudioContext();
    await SoundTouchNode.register(context, new URL('soundtouch/soundtouch-processor.js',
                                                   import.meta.url).href);
    const source = context.createMediaElementSource(this.#sound);
    const splitter = context.createChannelSplitter(2);
    const merger = context.createChannelMerger(2);
    const shifter = new SoundTouchNode({ context });
    const output = context.createAnalyser();
    output.connect(context.destination);
    this.#graph = { context, source, splitter, merger, shifter, output };
    return this.#graph;
  }

  // Joins the nodes for the key and the channel set now.
  async #connect() {
    this.#building ??= this.#build();
    const { context, source, splitter, merger, shifter, output } = await this.#building;
    for (const node of [source, splitter, merger, shifter]) {
      node.disconnect();
    }
    let last = source;
    if (this.channel !== 'both') {
      source.connect(splitter);
      const kept = kChannelIndex[this.channel];
      splitter.connect(merger, kept, 0);
      splitter.connect(merger, kept, 1);
      last = merger;
    }
    if (this.key !== 0) {
      shifter.pitchSemitones.value = this.key;
      shifter.playbackRate.value = 1;  // the element keeps the pitch at its own rate
      last.connect(shifter);
      last = shifter;
    }
    last.connect(output);
    if (context.state === 'suspended') {
      await context.resume();
    }
  }
}
