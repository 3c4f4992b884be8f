import { invoke } from "../base/bridge";

export type ProfileFileState = {
  firstName: string;
  lastName: string;
  avatarPath: string | null;
  language: string;
  languageSelected: boolean;
};

export const profileCommands = {
  loadProfileState: () => invoke<ProfileFileState>("load_profile_state"),
  saveProfileState: (state: ProfileFileState) => invoke<void>("save_profile_state", { state }),
  saveProfileAvatar: (sourcePath: string) => invoke<string>("save_profile_avatar", { sourcePath }),
};
