import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./shell/bridge";
import "./ui/tokens.css";
import { RootScreen } from "./shell/RootScreen";
import { exposeDrawingToAutomation } from "./drawing/automation";
import { exposePlayerToAutomation } from "./player/automation";
import { exposeTrackingToAutomation } from "./tracking/automation";

exposePlayerToAutomation();
exposeDrawingToAutomation();
exposeTrackingToAutomation();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <RootScreen />
  </StrictMode>,
);
