import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import "./shell/bridge";
import "./ui/tokens.css";
import { RootScreen } from "./shell/RootScreen";
import { adoptDocumentSplash } from "./shell/splashFade";
import { exposeDrawingToAutomation } from "./drawing/automation";
import { exposePlayerToAutomation } from "./player/automation";
import { exposeTrackingToAutomation } from "./tracking/automation";

exposePlayerToAutomation();
exposeDrawingToAutomation();
exposeTrackingToAutomation();

// The built page loads the style sheet for print so that it holds back no rendering of the
// document's splash; the screens after the splash need it.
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
