import { create } from "zustand";

export type AuthStatus = "checking" | "authenticated" | "unauthenticated";

/** The signed-in user as the interface shows it. */
export type AuthUser = {
  id: string;
  name: string;
  email: string;
  avatarUrl?: string;
  provider: string;
  providerUserId: string;
  emailVerified: boolean;
};

type AuthState = {
  status: AuthStatus;
  user: AuthUser | null;
  setStatus: (status: AuthStatus, user?: AuthUser | null) => void;
};

export const useAuthStore = create<AuthState>((set) => ({
  status: "checking",
  user: null,
  setStatus: (status, user = null) => set({ status, user }),
}));
