import { create } from "zustand";

type TeamDashboardState = {
  isOpen: boolean;
  expanded: boolean;
  openerElement: HTMLElement | null;
  preselectedShareId: string | null;
  open: (shareId?: string) => void;
  close: () => void;
  toggleExpanded: () => void;
};

/** The team dashboard's visibility; closing gives the focus back to what opened it. */
export const useTeamDashboardStore = create<TeamDashboardState>((set, get) => ({
  isOpen: false,
  expanded: false,
  openerElement: null,
  preselectedShareId: null,
  open: (shareId) =>
    set({
      isOpen: true,
      expanded: false,
      openerElement: document.activeElement instanceof HTMLElement ? document.activeElement : null,
      preselectedShareId: shareId ?? null,
    }),
  close: () => {
    const opener = get().openerElement;
    set({ isOpen: false, openerElement: null });
    opener?.focus();
  },
  toggleExpanded: () => set((s) => ({ expanded: !s.expanded })),
}));
