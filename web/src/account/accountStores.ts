import { create } from "zustand";
import { persist } from "zustand/middleware";

export type BackendAccount = {
  id: string;
  email: string | null;
  firstName: string | null;
  lastName: string | null;
  displayName: string | null;
  avatarUrl: string | null;
  identities: never[];
  createdAt: string;
  updatedAt: string;
};

export const useAccountStore = create<{
  account: BackendAccount | null;
  setAccount: (account: BackendAccount) => void;
  clear: () => void;
}>((set) => ({
  account: null,
  setAccount: (account) => set({ account }),
  clear: () => set({ account: null }),
}));

/** Raised when the backend has no valid session for this user: sign in again. */
export const useReauthStore = create<{
  requiresReauth: boolean;
  setRequiresReauth: (value: boolean) => void;
}>((set) => ({
  requiresReauth: false,
  setRequiresReauth: (requiresReauth) => set({ requiresReauth }),
}));

const RECENT_EMAIL_LIMIT = 8;

export const useRecentEmailsStore = create<{
  emails: string[];
  addEmail: (email: string) => void;
}>()(
  persist(
    (set, get) => ({
      emails: [],
      addEmail: (email) => {
        const trimmed = email.trim();
        if (!trimmed) return;
        const rest = get().emails.filter((e) => e.toLowerCase() !== trimmed.toLowerCase());
        set({ emails: [trimmed, ...rest].slice(0, RECENT_EMAIL_LIMIT) });
      },
    }),
    { name: "quorvane-recent-emails", partialize: (s) => ({ emails: s.emails }) },
  ),
);
