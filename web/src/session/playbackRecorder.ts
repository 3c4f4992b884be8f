// Whatever records over the video (a voice take) tells the player how its take ends, so the
// player ends it without knowing the recorder: pausing keeps a take over moving video,
// opening another video drops any take.
export type PlaybackRecorder = {
  /** True while a take runs over the playing video. */
  recordingOverPlayingVideo: () => boolean;
  /** Ends the take at `askedAtMs`, the page-clock time the pause was asked for. */
  keepTake: (askedAtMs?: number) => void;
  dropTake: () => void;
};

let recorder: PlaybackRecorder | null = null;

export function connectPlaybackRecorder(next: PlaybackRecorder): void {
  recorder = next;
}

export const isRecordingOverPlayingVideo = (): boolean =>
  recorder?.recordingOverPlayingVideo() ?? false;

export const keepRecordedTake = (askedAtMs?: number): void => recorder?.keepTake(askedAtMs);

export const dropRecordedTake = (): void => recorder?.dropTake();
