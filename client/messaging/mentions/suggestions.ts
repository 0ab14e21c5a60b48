// What the mention list offers for a query: users of the server and roles.
import { compareText, lowerCase, type Locale, type Translate } from '../../core/i18n';
import { normalizePresence, type Member, type Presence, type Role } from '../../core/types';
import { memberColor, memberLabel } from '../content/mentionDirectory';

export interface MentionSuggestion {
  id: string;
  type: 'user' | 'role';
  label: string;
  secondaryLabel: string;
  /** Users only. */
  avatarUrl?: string | null;
  colorHex: string | null;
  /** Users only. */
  status?: Presence;
}

export interface MentionSuggestionSection {
  key: 'users' | 'roles';
  title: string;
  items: MentionSuggestion[];
}

export interface SuggestionSource {
  members: readonly Member[];
  roles: readonly Role[];
  /** The signed-in user, never offered. */
  currentUserId: string | null;
}

export const ROLE_LIMIT_EMPTY_QUERY = 8;
export const ROLE_LIMIT = 5;
export const USER_LIMIT = 8;

export function buildMentionSuggestions(
  rawQuery: string,
  source: SuggestionSource,
  t: Translate,
  locale: Locale,
): MentionSuggestionSection[] {
  const query = lowerCase(rawQuery.trim(), locale);
  const startsWithQuery = (text: string | null | undefined) =>
    !!text && lowerCase(text, locale).startsWith(query);

  const roles = source.roles
    .filter((role) => role.mentionable && !role.isSystemDefault)
    .filter((role) => query === '' || startsWithQuery(role.name))
    .sort((a, b) => b.position - a.position || compareText(a.name, b.name, locale))
    .slice(0, query === '' ? ROLE_LIMIT_EMPTY_QUERY : ROLE_LIMIT)
    .map<MentionSuggestion>((role) => ({
      id: role.id,
      type: 'role',
      label: role.name,
      secondaryLabel: t('mentions.roleTypeLabel'),
      colorHex: role.colorHex || null,
    }));

  const users =
    query === ''
      ? []
      : source.members
          .filter((member) => member.userId !== source.currentUserId && member.mentionsEnabled)
          .filter(
            (member) =>
              startsWithQuery(member.nickname) ||
              startsWithQuery(member.displayName) ||
              startsWithQuery(member.username),
          )
          .map((member) => ({ member, label: memberLabel(member) }))
          .sort((a, b) => compareText(a.label, b.label, locale))
          .slice(0, USER_LIMIT)
          .map<MentionSuggestion>(({ member, label }) => ({
            id: member.userId,
            type: 'user',
            label,
            secondaryLabel: `@${member.username}`,
            avatarUrl: member.avatarUrl ?? null,
            colorHex: memberColor(member, source.roles, locale),
            status: normalizePresence(member.status),
          }));

  const sections: MentionSuggestionSection[] = [];
  if (users.length > 0)
    sections.push({ key: 'users', title: t('mentions.section.users'), items: users });
  if (roles.length > 0)
    sections.push({ key: 'roles', title: t('mentions.section.roles'), items: roles });
  return sections;
}
