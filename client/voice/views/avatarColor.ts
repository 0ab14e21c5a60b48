// A stable background colour per user id for avatars without a picture.
export const AVATAR_COLORS = ['#4b8eff', '#5a78c9', '#3f567a', '#6f88c9', '#44629d', '#516ca8'];

export function avatarHash(id: string): number {
  let h = 0;
  for (let i = 0; i < id.length; i += 1) {
    // (h << 5) - h in 32-bit arithmetic for the shift only, the rest in doubles.
    h = id.charCodeAt(i) + ((h | 0) << 5) - h;
  }
  return h;
}

export function avatarColor(id: string): string {
  return AVATAR_COLORS[Math.abs(avatarHash(id)) % AVATAR_COLORS.length] ?? '#4b8eff';
}
