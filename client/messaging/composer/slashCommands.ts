// Slash commands in the composer: the word being typed after `/`, the
// suggestions for it, applying one, and reading a draft as a command.
import { compareText, type Locale } from '../../core/i18n';
import type { Command } from '../../core/types';

export interface SlashCommandOption {
  name: string;
  required: boolean;
}

/** A bot's command as the composer uses it (avatar and options when the service sends them). */
export interface SlashCommand extends Command {
  botAvatarUrl?: string | null;
  options?: SlashCommandOption[] | null;
}

export const MAX_COMMAND_SUGGESTIONS = 8;

export interface CommandWord {
  /** Offset just after the `/`. */
  start: number;
  /** End of the word (the next white space or the end of the text). */
  end: number;
  /** The part between the word's start and the caret, trimmed and lower-cased. */
  query: string;
}

/** The command word when the draft starts with `/` and the caret lies inside it. */
export function commandWordAt(text: string, caret: number | null): CommandWord | null {
  const first = text.search(/\S/);
  if (first < 0 || text[first] !== '/') return null;
  const start = first + 1;
  const rest = text.slice(start).search(/\s/);
  const end = rest < 0 ? text.length : start + rest;
  if (caret === null || caret < start || caret > end) return null;
  return { start, end, query: text.slice(start, caret).trim().toLowerCase() };
}

export function suggestCommands(
  commands: readonly SlashCommand[],
  query: string,
  locale?: Locale,
): SlashCommand[] {
  const matches =
    query === ''
      ? [...commands]
      : commands.filter(
          (command) =>
            command.name.toLowerCase().includes(query) ||
            (command.description ?? '').toLowerCase().includes(query) ||
            (command.botDisplayName ?? '').toLowerCase().includes(query),
        );
  const startsWith = (command: SlashCommand) =>
    query !== '' && command.name.toLowerCase().startsWith(query) ? 0 : 1;
  matches.sort(
    (a, b) =>
      startsWith(a) - startsWith(b) ||
      compareText(a.name, b.name, locale) ||
      compareText(a.botDisplayName ?? '', b.botDisplayName ?? '', locale),
  );
  return matches.slice(0, MAX_COMMAND_SUGGESTIONS);
}

/** `/name <required> [optional]`. */
export function commandSyntax(command: SlashCommand): string {
  const options = (command.options ?? []).map((option) =>
    option.required ? ` <${option.name}>` : ` [${option.name}]`,
  );
  return `/${command.name}${options.join('')}`;
}

/** The draft with the command word replaced by the command's name, and the caret after it. */
export function applyCommand(
  text: string,
  word: Pick<CommandWord, 'start' | 'end'>,
  command: Pick<SlashCommand, 'name'>,
): { text: string; caret: number } {
  const before = text.slice(0, word.start) + command.name;
  const after = text.slice(word.end);
  if (after === '') return { text: `${before} `, caret: before.length + 1 };
  if (/^\s/.test(after)) return { text: before + after, caret: before.length + 1 };
  return { text: `${before} ${after}`, caret: before.length + 1 };
}

export interface ParsedCommand {
  /** Lower-cased. */
  name: string;
  rawArguments: string;
}

/** Reads a draft that starts with `/` as a command name and its arguments. */
export function parseCommand(text: string): ParsedCommand | null {
  const trimmed = text.trimStart();
  if (!trimmed.startsWith('/')) return null;
  const body = trimmed.slice(1);
  const space = body.search(/\s/);
  const word = space < 0 ? body : body.slice(0, space);
  if (word === '') return null;
  return {
    name: word.toLowerCase(),
    rawArguments: (space < 0 ? '' : body.slice(space)).trim(),
  };
}

export interface CommandResolution {
  command: SlashCommand | null;
  /** More than one bot offers the parsed name and none was picked. */
  ambiguous: boolean;
  /** The picked command id to keep remembering (null: forget it). */
  rememberedId: string | null;
}

export function resolveCommand(
  text: string,
  commands: readonly SlashCommand[],
  rememberedId: string | null,
): CommandResolution {
  const parsed = parseCommand(text);
  if (!parsed) return { command: null, ambiguous: false, rememberedId: null };
  const remembered = commands.find((command) => command.id === rememberedId);
  if (remembered && remembered.name.toLowerCase() === parsed.name) {
    return { command: remembered, ambiguous: false, rememberedId: remembered.id };
  }
  const named = commands.filter((command) => command.name.toLowerCase() === parsed.name);
  return {
    command: named.length === 1 ? named[0] : null,
    ambiguous: named.length > 1,
    rememberedId: null,
  };
}
