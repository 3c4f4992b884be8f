import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import "./base/bridge";
import "./ui/tokens.css";
import { RootScreen } from "./shell/RootScreen";
import { exposeDrawingToAutomation } from "./drawing/automation";
import { exposePlayerToAutomation } from "./player/automation";
import { exposeTrackingToAutomation } from "./tracking/automation";
import { connectVoiceCaptureToPlayback } from "./voice/voiceCapture";

connectVoiceCaptureToPlayback();

exposePlayerToAutomation();
exposeDrawingToAutomation();
exposeTrackingToAutomation();

// Rendered before the page's first frame, so that frame already shows the splash: the
// first frame of a fresh start waits for the web view's GL set-up, and content rendered
// after it would wait for a second one.
const root = createRoot(document.getElementById("root")!);
flushSync(() =>
  root.render(
    <StrictMode>
      <RootScreen />
    </StrictMode>,
  ),
);
