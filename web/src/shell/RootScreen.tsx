import { useEffect, useRef } from "react";
import { useProfileStore } from "../profile/profileStore";
import { invoke } from "./bridge";
import { useAppBootstrap } from "./boot";
import { useDragRegions } from "./dragRegion";
import { decideRootScreen } from "./rootDecision";
import { ForceUpdateScreen, LanguageSelectScreen, SplashScreen } from "./screens";
import { StoredStateNotices } from "./StoredStateNotices";
import { StudioShell } from "./StudioShell";
import { isUpdateRequired, useAppUpdateStore } from "./update/appUpdateStore";

export function RootScreen() {
  const booted = useAppBootstrap();
  useDragRegions();
  const updateStatus = useAppUpdateStore((s) => s.status);
  const languageSelected = useProfileStore((s) => s.languageSelected);
  const requiredUpdateSeen = useRef(false);
  const requiredNow = isUpdateRequired(updateStatus);

  useEffect(() => {
    void useAppUpdateStore.getState().check();
    invoke<string>("diagnostic_log_path").then(
      (path) => console.info(`[Quorvane diagnostic] log file: ${path}`),
      () => {},
    );
  }, []);

  const screen = decideRootScreen({
    booted,
    updateStatus,
    requiredUpdateSeen: requiredUpdateSeen.current,
    languageSelected,
  });
  // Remembered after deciding, so the decision of this render reads the earlier reports only.
  if (requiredNow) requiredUpdateSeen.current = true;

  return (
    <>
      <Screen screen={screen} />
      {screen !== "splash" && <StoredStateNotices />}
    </>
  );
}

function Screen({ screen }: { screen: ReturnType<typeof decideRootScreen> }) {
  switch (screen) {
    case "splash":
      return <SplashScreen />;
    case "forceUpdate":
      return <ForceUpdateScreen />;
    case "language":
      return <LanguageSelectScreen />;
    case "studio":
      return <StudioShell />;
  }
}
