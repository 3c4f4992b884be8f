import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./shell/bridge";
import "./ui/tokens.css";
import { RootScreen } from "./shell/RootScreen";
import { exposePlayerToAutomation } from "./player/automation";

exposePlayerToAutomation();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <RootScreen />
  </StrictMode>,
);
