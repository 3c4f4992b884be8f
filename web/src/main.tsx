import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import "./base/bridge";
import "./ui/tokens.css";
import { RootScreen } from "./shell/RootScreen";
import { adoptDocumentSplash } from "./shell/splashFade";
import { exposeDrawingToAutomation } from "./drawing/automation";
import { warmFrameWorkersForSaves } from "./overlayFrames/frameWorkerWarmup";
import { exposePlayerToAutomation } from "./player/automation";
import { exposeTrackingToAutomation } from "./tracking/automation";
import { connectVoiceCaptureToPlayback } from "./voice/voiceCapture";

connectVoiceCaptureToPlayback();
warmFrameWorkersForSaves();

exposePlayerToAutomation();
exposeDrawingToAutomation();
exposeTrackingToAutomation();

// The built page's script runs as soon as it has arrived, which may be before the document
// is parsed whole; the style sheet is loaded for print so that it holds back no rendering
// of the document's splash, and the screens after the splash need it.
function start() {
  document.querySelector("link[data-app-styles]")?.setAttribute("media", "all");
  // The document's splash is on screen already; the root's takes its place in one commit.
  adoptDocumentSplash();
  const root = createRoot(document.getElementById("root")!);
  flushSync(() =>
    root.render(
      <StrictMode>
        <RootScreen />
      </StrictMode>,
    ),
  );
}

if (document.readyState === "loading") {
  document.addEventListener("DOMContentLoaded", start, { once: true });
} else {
  start();
}
