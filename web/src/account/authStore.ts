import { create } from "zustand";

export type AuthStatus = "checking" | "authenticated" | "unauthenticated";

export type AuthenticatedUser = {
  id: string;
  name: string;
  email: string;
  avatarUrl?: string | null;
  provider: string;
  providerUserId?: string;
  emailVerified?: boolean;
};

type AuthState = {
  status: AuthStatus;
  user: AuthenticatedUser | null;
  setStatus: (status: AuthStatus, user?: AuthenticatedUser | null) => void;
};

export const useAuthStore = create<AuthState>((set) => ({
  status: "checking",
  user: null,
  setStatus: (status, user = null) => set({ status, user }),
}));
