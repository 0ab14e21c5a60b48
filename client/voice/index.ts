// What the rest of the client may import from voice without loading the
// voice chunk itself.
export { setPushToTalkActive, type PushToTalkTarget } from './pushToTalk';
