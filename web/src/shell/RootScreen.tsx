import { lazy, Suspense, useEffect, useRef } from "react";
import { useAccountStore, useReauthStore } from "../account/accountStores";
import { authCommands } from "../account/authCommands";
import { useAuthStore } from "../account/authStore";
import { completeSignIn } from "../account/completeSignIn";
import { SignInScreen } from "../account/SignInScreen";
import { useProfileStore } from "../profile/profileStore";
import { invoke } from "../base/bridge";
import { useAppBootstrap } from "./boot";
import { useDragRegions } from "../base/dragRegion";
import { decideRootScreen } from "./rootDecision";
import { ForceUpdateScreen, LanguageSelectScreen, SplashScreen } from "./screens";
import { StoredStateNotices } from "./StoredStateNotices";
import { isUpdateRequired, useAppUpdateStore } from "../update/appUpdateStore";

// The studio is its own script, fetched once the splash is on screen: the first frame then
// waits only for the splash's code, and the studio's arrives during the splash's 500 ms.
const loadStudioShell = () => import("./StudioShell");
const StudioShell = lazy(() => loadStudioShell().then((m) => ({ default: m.StudioShell })));

export function RootScreen() {
  const booted = useAppBootstrap();
  useDragRegions();
  const updateStatus = useAppUpdateStore((s) => s.status);
  const languageSelected = useProfileStore((s) => s.languageSelected);
  const requiredUpdateSeen = useRef(false);
  const requiredNow = isUpdateRequired(updateStatus);
  const authStatus = useAuthStore((s) => s.status);
  const accountKnown = useAccountStore((s) => s.account !== null);
  const requiresReauth = useReauthStore((s) => s.requiresReauth);

  useEffect(() => {
    if (!booted || authStatus !== "checking") return;
    let cancelled = false;
    void authCommands.restoreSession().then((user) => {
      if (cancelled) return;
      if (user) completeSignIn(user);
      else useAuthStore.getState().setStatus("unauthenticated");
    });
    return () => {
      cancelled = true;
    };
  }, [booted, authStatus]);

  useEffect(() => {
    requestAnimationFrame(() => setTimeout(() => void loadStudioShell()));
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
    session: { status: authStatus, accountKnown, requiresReauth },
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
    case "signIn":
      return <SignInScreen />;
    case "studio":
      return (
        <Suspense fallback={<SplashScreen />}>
          <StudioShell />
        </Suspense>
      );
  }
}
