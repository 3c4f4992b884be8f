export type ClipLocationType = "workspace" | "pinFolder" | "myFolder";

export type DrawingEvent = { id: string } & Record<string, unknown>;
export type VoiceTake = Record<string, unknown>;
export type StandaloneNarration = { id: string } & Record<string, unknown>;

/** One clip as `list_clips` reports it. */
export type ClipRecord = {
  id: string;
  name: string;
  createdAt: string;
  durationSec: number;
  filePath: string;
  thumbnailPath: string;
  sourceDisplayName: string;
  sourceRef: string;
  sourceStartSec: number;
  sourceEndSec: number;
  sourcePausePointSec: number;
  clipPausePointSec: number;
  locationType: ClipLocationType;
  locationId: string | null;
  hasDrawings: boolean;
  hasTracking: boolean;
  athleteIds: string[];
  freezeDurationSec: number;
  drawingEvents: DrawingEvent[];
  updatedAt: string | null;
  mainPauseVoice: VoiceTake | null;
  movingVideoNarrations: StandaloneNarration[];
};

/** A clip of the library store; a save under way carries only some of the fields. */
export type ClipItem = {
  id: string;
  name: string;
  createdAt: string;
  durationSec: number;
  locationType: ClipLocationType;
  locationId: string | null;
  hasDrawings: boolean;
  hasTracking: boolean;
  freezeDurationSec: number;
  athleteIds: string[];
  updatedAt?: string;
  filePath?: string;
  thumbnailUrl?: string;
  sourceDisplayName?: string;
  sourceRef?: string;
  sourceStartSec?: number;
  sourceEndSec?: number;
  sourcePausePointSec?: number;
  clipPausePointSec?: number;
  drawingEvents?: DrawingEvent[];
  mainPauseVoice?: VoiceTake;
  movingVideoNarrations?: StandaloneNarration[];
  saveStatus?: "processing" | "processingDrawing";
};

export type FolderRecord = {
  id: string;
  name: string;
  parentId: string | null;
  createdAt: string;
  sortOrder: number;
};

export type PinFolderRecord = { id: string; name: string; createdAt: string };

export type LibraryFileState = {
  folders: FolderRecord[];
  pinFolders: PinFolderRecord[];
  hasInitializedDefaultFolder: boolean;
};

export type LibraryLocation =
  { type: "workspace" } | { type: "pinFolder"; id: string } | { type: "myFolder"; id: string };
