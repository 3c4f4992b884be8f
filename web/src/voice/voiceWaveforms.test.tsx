import { render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";

const invoke = vi.hoisted(() => vi.fn());
vi.mock("../base/bridge", () => ({ invoke, shellService: vi.fn(), listen: () => () => {} }));

import { useLibraryStore } from "../libraryData/libraryStore";
import { testClip } from "../libraryData/testClips";
import { confirmVoiceSync } from "./voiceAttach";
import { VoiceWaveformWindow } from "./VoiceWaveforms";
import { useVoiceStore } from "../session/voiceStore";

// Every decode of a voice file reads a take at this level.
let level = 0;

beforeEach(() => {
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => ({ ok: true, arrayBuffer: async () => new ArrayBuffer(8) })),
  );
  vi.stubGlobal(
    "AudioContext",
    class {
      async decodeAudioData() {
        const samples = new Float32Array(360).fill(level);
        return { getChannelData: () => samples };
      }
      close = async () => {};
    },
  );
  useLibraryStore.setState({ clips: [testClip("c1", "Clip", { filePath: "/clips/c1/clip.mp4" })] });
  useVoiceStore.getState().reset();
});

afterEach(() => vi.unstubAllGlobals());

const heights = (container: HTMLElement) =>
  new Set([...container.querySelectorAll("span")].map((bar) => bar.style.height));

it("a pause's new take, written under the same file name, shows its own waveform at once", async () => {
  level = 0.25;
  const { container } = render(
    <VoiceWaveformWindow
      clipFilePath="/clips/c1/clip.mp4"
      assetName="voice-pause.m4a"
      anchorSec={2}
      durationSec={3}
      timeToFraction={(t) => t / 10}
    />,
  );
  await waitFor(() => expect(heights(container)).toEqual(new Set(["50%"])));

  level = 0.5625;
  invoke.mockResolvedValue({
    durationSec: 10,
    drawingEvents: [],
    clipPausePointSec: 2,
    freezeDurationSec: 3,
    mainPauseVoice: { assetRef: "voice-pause.m4a", durationSec: 3 },
    movingVideoNarrations: [],
  });
  useVoiceStore.getState().beginRequestingPermission({
    kind: "saved-clip",
    clipId: "c1",
    recordingMode: "still",
    timestampSec: 2,
    durationSec: 3,
    existingVoice: null,
    existingNarrationId: null,
  });
  useVoiceStore.getState().finalize(new Blob(["take"]), 3);
  await confirmVoiceSync("kept");
  await waitFor(() => expect(heights(container)).toEqual(new Set(["72%"])));
});
