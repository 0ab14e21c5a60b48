// Language, voice mode and the audio devices with their levels. Every value
// lives in the settings store; the voice engine reads it from there.
import { useEffect, useState } from 'react';
import { useI18n, type Translate } from '../../core/i18n';
import { useSettingsStore, type LocalePreference } from '../../core/settings/settingsStore';
import { PushToTalkField } from './PushToTalkField';
import { METER_BAR_COUNT, meterBarColor, meterRingScale, sliderValue } from './micLevel';
import { Section, TabHeader, ToggleSection } from './settingsParts';
import { useAudioDevices, type AudioDevice } from './useAudioDevices';
import { useMicLevel } from './useMicLevel';

const LOCALE_CHOICES: readonly LocalePreference[] = ['system', 'tr', 'en'];
/** Long enough for a just-granted microphone to show its real label. */
const RELIST_AFTER_TEST_MS = 900;

function deviceOptions(devices: AudioDevice[], labelKey: string, t: Translate) {
  return devices.map((device) => (
    <option key={device.deviceId} value={device.deviceId}>
      {device.label.trim() || t(labelKey, { id: device.deviceId.slice(0, 8) })}
    </option>
  ));
}

function LevelMeter({ level }: { level: number }) {
  const bars = Array.from({ length: METER_BAR_COUNT }, (_, index) => index);
  return (
    <div className="settings-mic-meter" data-level={Math.round(level)}>
      <div className="settings-mic-ring">
        <span
          className="settings-mic-ring-fill"
          style={{ transform: `scale(${meterRingScale(level)})` }}
        />
        <span className="settings-mic-ring-value">{Math.round(level)}%</span>
      </div>
      <div className="settings-mic-bars">
        {bars.map((index) => (
          <span
            key={index}
            className="settings-mic-bar"
            style={{ backgroundColor: meterBarColor(index, level) }}
          />
        ))}
      </div>
    </div>
  );
}

interface SliderProps {
  className: string;
  label: string;
  value: number;
  max: number;
  onChange: (value: number) => void;
}

function Slider({ className, label, value, max, onChange }: SliderProps) {
  return (
    <label className={`settings-field settings-slider ${className}`}>
      <span className="settings-field-label">{label}</span>
      <input
        type="range"
        min={0}
        max={max}
        step={1}
        value={value}
        onChange={(event) => {
          const next = sliderValue(event.target.value, 0, max);
          if (next !== null) onChange(next);
        }}
      />
    </label>
  );
}

function VoiceModeSection() {
  const { t } = useI18n();
  const mode = useSettingsStore((state) => state.voiceActivationMode);
  const setMode = useSettingsStore((state) => state.setVoiceActivationMode);
  const modeButton = (value: typeof mode, key: string) => (
    <button
      type="button"
      className={`shell-button settings-voice-mode-${value}${value === mode ? '' : ' is-ghost'}`}
      aria-pressed={value === mode}
      onClick={() => setMode(value)}
    >
      {t(key)}
    </button>
  );
  return (
    <Section
      className="settings-voice-mode"
      title={t('settings.audio.voiceModeTitle')}
      subtitle={t('settings.audio.voiceModeSubtitle')}
    >
      <div className="settings-actions">
        {modeButton('open-mic', 'settings.audio.voiceMode.openMic')}
        {modeButton('push-to-talk', 'settings.audio.voiceMode.pushToTalk')}
      </div>
      {mode === 'push-to-talk' && <PushToTalkField />}
    </Section>
  );
}

export function AudioTab() {
  const { t, preference, setPreference } = useI18n();
  const settings = useSettingsStore();
  const devices = useAudioDevices();
  const [testing, setTesting] = useState(false);
  const level = useMicLevel(testing, settings.micDeviceId);
  const { refresh } = devices;

  useEffect(() => {
    if (!testing) return undefined;
    const timer = setTimeout(refresh, RELIST_AFTER_TEST_MS);
    return () => clearTimeout(timer);
  }, [testing, refresh]);

  return (
    <>
      <TabHeader
        kicker={t('settings.audio.kicker')}
        title={t('settings.audio.title')}
        subtitle={t('settings.audio.subtitle')}
      />
      <div className="settings-tab-body">
        <Section
          className="settings-locale"
          title={t('settings.audio.localeTitle')}
          subtitle={t('settings.audio.localeSubtitle')}
        >
          <label className="settings-field">
            <span className="settings-field-label">{t('settings.audio.localeLabel')}</span>
            <select
              className="settings-select settings-locale-select"
              value={preference}
              onChange={(event) => setPreference(event.target.value as LocalePreference)}
            >
              {LOCALE_CHOICES.map((choice) => (
                <option key={choice} value={choice}>
                  {t(`settings.audio.locale.${choice}`)}
                </option>
              ))}
            </select>
          </label>
        </Section>

        <VoiceModeSection />

        <Section
          className="settings-input-section"
          title={t('settings.audio.inputTitle')}
          subtitle={t('settings.audio.inputSubtitle')}
          aside={
            <button
              type="button"
              className={
                testing
                  ? 'shell-button settings-mic-test is-active'
                  : 'shell-button settings-mic-test'
              }
              onClick={() => setTesting((running) => !running)}
            >
              {testing ? t('settings.audio.stopMicTest') : t('settings.audio.testMic')}
            </button>
          }
        >
          <label className="settings-field">
            <span className="settings-field-label">{t('settings.audio.inputDevice')}</span>
            <select
              className="settings-select settings-mic-select"
              value={settings.micDeviceId ?? ''}
              onChange={(event) => settings.setMicDeviceId(event.target.value || null)}
            >
              <option value="">{t('common.default')}</option>
              {deviceOptions(devices.inputs, 'settings.audio.deviceLabelMic', t)}
            </select>
          </label>
          {devices.accessPending && (
            <p className="settings-hint">{t('settings.audio.inputAccessPending')}</p>
          )}
          {!devices.accessPending && devices.inputs.length === 0 && (
            <p className="settings-hint">{t('settings.audio.inputMissing')}</p>
          )}
          <LevelMeter level={level} />
          <Slider
            className="settings-input-gain"
            label={t('settings.audio.inputGain', { value: settings.inputGain })}
            value={settings.inputGain}
            max={200}
            onChange={settings.setInputGain}
          />
        </Section>

        <Section
          className="settings-output-section"
          title={t('settings.audio.outputTitle')}
          subtitle={t('settings.audio.outputSubtitle')}
        >
          <label className="settings-field">
            <span className="settings-field-label">{t('settings.audio.outputDevice')}</span>
            <select
              className="settings-select settings-output-select"
              value={settings.outputDeviceId ?? ''}
              onChange={(event) => settings.setOutputDeviceId(event.target.value || null)}
            >
              <option value="">{t('common.default')}</option>
              {deviceOptions(devices.outputs, 'settings.audio.deviceLabelSpeaker', t)}
            </select>
          </label>
          <Slider
            className="settings-output-volume"
            label={t('settings.audio.outputGain', { value: settings.outputVolume })}
            value={settings.outputVolume}
            max={100}
            onChange={settings.setOutputVolume}
          />
        </Section>

        <Section
          className="settings-room-effects"
          title={t('settings.audio.roomEffectsTitle')}
          subtitle={t('settings.audio.roomEffectsSubtitle')}
        >
          <Slider
            className="settings-room-effects-volume"
            label={t('settings.audio.roomEffectsVolume', {
              value: settings.roomSoundEffectsVolume,
            })}
            value={settings.roomSoundEffectsVolume}
            max={100}
            onChange={settings.setRoomSoundEffectsVolume}
          />
        </Section>

        <ToggleSection
          className="settings-noise-suppression"
          title={t('settings.audio.noiseSuppressionTitle')}
          subtitle={t('settings.audio.noiseSuppressionSubtitle')}
          on={settings.noiseSuppressionEnabled}
          onToggle={() => settings.setNoiseSuppressionEnabled(!settings.noiseSuppressionEnabled)}
        />
        <ToggleSection
          className="settings-echo-cancellation"
          title={t('settings.audio.echoCancellationTitle')}
          subtitle={t('settings.audio.echoCancellationSubtitle')}
          on={settings.echoCancellationEnabled}
          onToggle={() => settings.setEchoCancellationEnabled(!settings.echoCancellationEnabled)}
        />
        <ToggleSection
          className="settings-auto-gain"
          title={t('settings.audio.autoGainControlTitle')}
          subtitle={t('settings.audio.autoGainControlSubtitle')}
          on={settings.autoGainControlEnabled}
          onToggle={() => settings.setAutoGainControlEnabled(!settings.autoGainControlEnabled)}
        />
      </div>
    </>
  );
}
