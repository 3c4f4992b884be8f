// The one place in the web UI that talks to the native side. Commands and shell services
// are posted to script message handlers that answer with a promise; events and channel
// messages arrive through `window.__quorvaneBridge`, which the native side calls.
import { assetUrl } from "./assetUrl";

type Envelope = { ok: boolean; value: unknown };

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
    __quorvaneBridge?: {
      event(name: string, payload: unknown): void;
      channel(id: number, message: unknown): void;
    };
    __quorvane?: { invoke: typeof invoke; listen: typeof listen; assetUrl: typeof assetUrl };
  }
}

type Listener = (payload: unknown) => void;

const listeners = new Map<string, Set<Listener>>();
const channels = new Map<number, (message: unknown) => void>();
let nextChannelId = 1;

/** A per-call channel: pass it as a command argument; messages arrive in order. */
export class Channel<T = unknown> {
  readonly id: number;
  constructor(onMessage: (message: T) => void) {
    this.id = nextChannelId++;
    channels.set(this.id, onMessage as (message: unknown) => void);
  }
  close(): void {
    channels.delete(this.id);
  }
}

function handler(name: string): MessageHandler {
  const found = window.webkit?.messageHandlers?.[name];
  if (!found) throw new Error("The native bridge is not available.");
  return found;
}

function encodeArgs(args: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args)) {
    out[key] = value instanceof Channel ? value.id : value;
  }
  return out;
}

async function post(name: string, message: unknown): Promise<unknown> {
  let reply: unknown;
  try {
    reply = await handler(name).postMessage(message);
  } catch (error) {
    throw error instanceof Error ? error.message : String(error);
  }
  const envelope = reply as Envelope;
  if (!envelope || typeof envelope !== "object" || !("ok" in envelope)) return reply;
  if (envelope.ok) return envelope.value;
  throw envelope.value;
}

/** Calls a native command; rejects with the command's failure value (usually a text). */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return post("quorvane", { cmd, args: encodeArgs(args) }) as Promise<T>;
}

/** Calls one of the shell's own services (dialogs, version, window, links, restart). */
export function shellService<T = unknown>(
  op: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  return post("quorvaneShell", { op, args: encodeArgs(args) }) as Promise<T>;
}

/** Listens to a native event; the returned function stops listening at once. */
export function listen<T = unknown>(name: string, handler: (payload: T) => void): () => void {
  const set = listeners.get(name) ?? new Set<Listener>();
  listeners.set(name, set);
  const listener = handler as Listener;
  set.add(listener);
  return () => {
    set.delete(listener);
  };
}

window.__quorvaneBridge = {
  event(name, payload) {
    for (const listener of [...(listeners.get(name) ?? [])]) listener(payload);
  },
  channel(id, message) {
    channels.get(id)?.(message);
  },
};
window.__quorvane = { invoke, listen, assetUrl };
