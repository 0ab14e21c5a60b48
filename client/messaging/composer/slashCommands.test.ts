import { describe, expect, it } from 'vitest';
import {
  applyCommand,
  commandSyntax,
  commandWordAt,
  parseCommand,
  resolveCommand,
  suggestCommands,
  type SlashCommand,
} from './slashCommands';

const command = (id: string, name: string, bot: string, extra: Partial<SlashCommand> = {}) => ({
  id,
  name,
  description: `${name} things`,
  botDisplayName: bot,
  ...extra,
});

const ROLL_A = command('1', 'roll', 'Dicey');
const ROLL_B = command('2', 'roll', 'Alea');
const POLL = command('3', 'poll', 'Voter', { description: 'Ask the crowd' });
const WEATHER = command('4', 'weather', 'Sky', {
  options: [
    { name: 'city', required: true },
    { name: 'days', required: false },
  ],
});
const ALL = [WEATHER, ROLL_A, POLL, ROLL_B];

describe('the command word', () => {
  it.each([
    ['/ro', 3, { start: 1, end: 3, query: 'ro' }],
    ['  /Ro x', 5, { start: 3, end: 5, query: 'ro' }],
    ['/roll', 1, { start: 1, end: 5, query: '' }],
    ['/roll', 0, null],
    ['/roll x', 7, null],
    ['hi /roll', 8, null],
    ['/roll', null, null],
  ])('%j caret %s', (text, caret, expected) => {
    expect(commandWordAt(text, caret)).toEqual(expected);
  });
});

describe('suggestions', () => {
  it('lists all commands by name then bot for an empty query', () => {
    expect(suggestCommands(ALL, '', 'en').map((c) => `${c.name}/${c.botDisplayName}`)).toEqual([
      'poll/Voter',
      'roll/Alea',
      'roll/Dicey',
      'weather/Sky',
    ]);
  });

  it('puts names starting with the query first and matches description and bot', () => {
    expect(suggestCommands(ALL, 'ol', 'en').map((c) => c.id)).toEqual(['3', '2', '1']);
    expect(suggestCommands(ALL, 'crowd', 'en').map((c) => c.id)).toEqual(['3']);
    expect(suggestCommands(ALL, 'sky', 'en').map((c) => c.id)).toEqual(['4']);
    expect(suggestCommands(ALL, 'r', 'en').map((c) => c.id)).toEqual(['2', '1', '3', '4']);
  });

  it('offers at most eight', () => {
    const many = Array.from({ length: 12 }, (_, i) => command(`c${i}`, `cmd${i}`, 'Bot'));
    expect(suggestCommands(many, '', 'en')).toHaveLength(8);
  });

  it('writes the syntax with required and optional options', () => {
    expect(commandSyntax(WEATHER)).toBe('/weather <city> [days]');
    expect(commandSyntax(POLL)).toBe('/poll');
  });
});

describe('applying a suggestion', () => {
  it.each([
    ['/we', { start: 1, end: 3 }, '/weather ', 9],
    ['/we london', { start: 1, end: 3 }, '/weather london', 9],
    ['/wexyz', { start: 1, end: 3 }, '/weather xyz', 9],
  ])('%j', (text, word, result, caret) => {
    expect(applyCommand(text, word, WEATHER)).toEqual({ text: result, caret });
  });
});

describe('parsing for sending', () => {
  it.each([
    ['/Roll 2d6  ', { name: 'roll', rawArguments: '2d6' }],
    ['   /poll', { name: 'poll', rawArguments: '' }],
    ['/ roll', null],
    ['roll', null],
  ])('%j', (text, expected) => {
    expect(parseCommand(text)).toEqual(expected);
  });

  it('resolves the only command with the name', () => {
    expect(resolveCommand('/poll what?', ALL, null)).toEqual({
      command: POLL,
      ambiguous: false,
      rememberedId: null,
    });
  });

  it('calls two bots with one name ambiguous unless one was picked', () => {
    expect(resolveCommand('/roll 2d6', ALL, null)).toMatchObject({
      command: null,
      ambiguous: true,
    });
    expect(resolveCommand('/roll 2d6', ALL, '2')).toEqual({
      command: ROLL_B,
      ambiguous: false,
      rememberedId: '2',
    });
  });

  it('forgets the picked command when the name no longer matches or no command is typed', () => {
    expect(resolveCommand('/poll', ALL, '2').rememberedId).toBeNull();
    expect(resolveCommand('hello', ALL, '2').rememberedId).toBeNull();
  });

  it('resolves nothing for a name no bot offers', () => {
    expect(resolveCommand('/shrug', ALL, null)).toEqual({
      command: null,
      ambiguous: false,
      rememberedId: null,
    });
  });
});
