// Whatever records over the video (a voice take) tells the player how its take ends, so the
// player ends it without knowing the recorder: pausing keeps a take over moving video,
// opening another video drops any take.
export type PlaybackRecorder = {
  /** True while a take runs over the playing video. */
  recordingOverPlayingVideo: () => boolean;
  keepTake: () => void;
  dropTake: () => void;
};

let recorder: PlaybackRecorder | null = null;

export function connectPlaybackRecorder(next: PlaybackRecorder): void {
  recorder = next;
}

export const isRecordingOverPlayingVideo = (): boolean =>
  recorder?.recordingOverPlayingVideo() ?? false;

export const keepRecordedTake = (): void => recorder?.keepTake();

export const dropRecordedTake = (): void => recorder?.dropTake();
