// When the page's web process ends, the shell loads the page again with "viewRestarted=1"
// in its address. The flag is taken once at start and removed from the address, so the
// user is told once and a later reload of the page is a plain start.
import { create } from "zustand";

const FLAG = "viewRestarted";

/** Whether this start follows a restart of the view; removes the flag from the address. */
export function takeViewRestartFlag(): boolean {
  const params = new URLSearchParams(window.location.search);
  if (params.get(FLAG) !== "1") return false;
  params.delete(FLAG);
  const rest = params.toString();
  const { pathname, hash } = window.location;
  window.history.replaceState(
    window.history.state,
    "",
    `${pathname}${rest ? `?${rest}` : ""}${hash}`,
  );
  return true;
}

type ViewRestartState = {
  shown: boolean;
  /** Whether the log says the user was told: once a start, however often the notice mounts. */
  logged: boolean;
  dismiss: () => void;
  markLogged: () => void;
};

export const useViewRestartStore = create<ViewRestartState>((set) => ({
  shown: takeViewRestartFlag(),
  logged: false,
  dismiss: () => set({ shown: false }),
  markLogged: () => set({ logged: true }),
}));
