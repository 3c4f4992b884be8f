import { create } from "zustand";
import {
  defaultLocale,
  isSupportedLocale,
  loadDictionary,
  setInterfaceLocale,
  type Locale,
} from "../i18n";
import { createStateWriteGate } from "../base/stateWriteGate";
import { assetUrl } from "../base/assetUrl";
import { reportStoredStateFailure } from "../base/storedState";
import { profileCommands, type ProfileFileState } from "./profileCommands";

/** The placeholder names of a profile nobody has named yet; the native defaults match. */
export const defaultFirstName = "Coach";
export const defaultLastName = "User";

export type ProfileValues = {
  firstName: string;
  lastName: string;
  avatarPath?: string;
  avatarUrl?: string;
  language: Locale;
  languageSelected: boolean;
  justSelectedLanguage: boolean;
};

type ProfileState = ProfileValues & {
  setName: (firstName: string, lastName: string) => void;
  setAvatar: (avatarPath: string, avatarUrl: string) => void;
  setLanguage: (locale: Locale) => void;
  completeLanguageSelection: (locale: Locale) => void;
  hydrate: (values: Partial<ProfileValues>) => void;
};

const writeGate = createStateWriteGate("profile");

function fileState(values: ProfileValues): ProfileFileState {
  return {
    firstName: values.firstName,
    lastName: values.lastName,
    avatarPath: values.avatarPath ?? null,
    language: values.language,
    languageSelected: values.languageSelected,
  };
}

/** Sends the whole record without waiting; a failed save keeps the store's values. */
export function persistProfile(values: ProfileValues): void {
  writeGate.write(() => {
    profileCommands.saveProfileState(fileState(values)).catch(() => {});
  });
}

// Changes made while the start-up read is still out; they win over the read when it lands.
let changedBeforeLoad: Partial<ProfileValues> = {};

export const useProfileStore = create<ProfileState>((set, get) => {
  const change = (values: Partial<ProfileValues>) => {
    if (!writeGate.isOpen()) changedBeforeLoad = { ...changedBeforeLoad, ...values };
    set(values);
    persistProfile(get());
  };
  return {
    firstName: defaultFirstName,
    lastName: defaultLastName,
    avatarPath: undefined,
    avatarUrl: undefined,
    language: defaultLocale,
    languageSelected: false,
    justSelectedLanguage: false,
    setName: (firstName, lastName) => change({ firstName, lastName }),
    setAvatar: (avatarPath, avatarUrl) => change({ avatarPath, avatarUrl }),
    setLanguage: (language) => change({ language }),
    completeLanguageSelection: (language) =>
      change({ language, languageSelected: true, justSelectedLanguage: true }),
    hydrate: (values) => set(values),
  };
});

/**
 * The start-up read. A failure keeps the initial values; saves go on when only the file's
 * content was unreadable (the native side keeps it aside).
 */
export async function initialProfileLoad(): Promise<void> {
  let stored: ProfileFileState;
  try {
    stored = await profileCommands.loadProfileState();
  } catch (failure) {
    writeGate.loaded(reportStoredStateFailure("profile", failure));
    saveChangedBeforeLoad();
    return;
  }
  writeGate.loaded(true);
  const language = isSupportedLocale(stored.language) ? stored.language : defaultLocale;
  // The first screen after the splash is already in the stored language.
  await loadDictionary(language).catch(() => {});
  useProfileStore.getState().hydrate({
    firstName: stored.firstName,
    lastName: stored.lastName,
    avatarPath: stored.avatarPath ?? undefined,
    avatarUrl: stored.avatarPath ? assetUrl(stored.avatarPath) : undefined,
    language,
    languageSelected: stored.languageSelected,
  });
  saveChangedBeforeLoad();
}

function saveChangedBeforeLoad(): void {
  const changed = changedBeforeLoad;
  changedBeforeLoad = {};
  if (Object.keys(changed).length > 0) {
    useProfileStore.getState().hydrate(changed);
    persistProfile(useProfileStore.getState());
  }
}

// The dictionaries follow the profile's language.
useProfileStore.subscribe((state, previous) => {
  if (state.language !== previous.language) setInterfaceLocale(state.language);
});
