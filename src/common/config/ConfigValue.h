#pragma once

#include "common/config/ConfigEntry.h"

#include <atomic>
#include <mutex>
#include <string>

namespace orv {

// One value slot of an entry that one thread may change while others read it.
// Numbers and booleans are atomics; text is guarded by its own mutex and handed out as copies.
template <typename T>
class ConfigValueCell {
public:
    explicit ConfigValueCell(T value) : value_(value) {}
    ConfigValueCell(const ConfigValueCell& other) : value_(other.get()) {}
    ConfigValueCell& operator=(const ConfigValueCell&) = delete;

    T get() const { return value_.load(std::memory_order_acquire); }
    void set(T value) { value_.store(value, std::memory_order_release); }

private:
    std::atomic<T> value_;
};

template <>
class ConfigValueCell<std::string> {
public:
    explicit ConfigValueCell(std::string value) : value_(std::move(value)) {}
    ConfigValueCell(const ConfigValueCell& other) : value_(other.get()) {}
    ConfigValueCell& operator=(const ConfigValueCell&) = delete;

    std::string get() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }
    void set(std::string value)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        value_.swap(value);
    }
    bool equals(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_ == text;
    }
    bool empty() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_.empty();
    }

private:
    mutable std::mutex mutex_;
    std::string value_;
};

// The typed value part of every entry: the stored (default) value, the current value that
// readers get, and the in-update, show-value and rejected marks. Implements the lazily
// loading getter. Instantiated for std::string, bool, int, unsigned short, double, long long.
// Threading: the values are ConfigValueCells, the marks atomics, so a read at any time sees
// a value changed at run time without a data race; the first load is serialised by
// configEntryMutex().
template <typename T>
class ConfigValue : public ConfigEntry {
public:
    ConfigValue(const std::string& key, const T& defaultValue, int flags, uint64_t logMask)
        : ConfigEntry(key, flags, logMask), stored_(defaultValue), current_(defaultValue)
    {
    }

    // The common load order, the same for every kind: under the first-use lock, the guest
    // step (loadGuestAlternative or a new guest shadow), the effective key (the attribute
    // form first where readsAttributeForm), the key-found and loaded marks, then the text
    // under the key with the OS selector (else "[@OS=]"; loadDefaultText when absent).
    // parseLoadedText turns the text into a T or refuses it, applyLoadedValue checks and
    // applies the value; a refused text or value gets reportRefusedLoad and
    // applyLoadFallback. No exception leaves a load for a bad configured value.
    // Returns the current value. Before the client configuration object exists nothing is
    // read: the current value is returned and the entry stays unloaded.
    virtual T load()
    {
        LoadLock lock(configEntryMutex());
        if (configLayers() == nullptr)
            return current_.get(); // nothing to read yet: the first read after start-up loads
        LoadContext context;
        context.guestLoaded = loadGuestStep();
        bool found = false;
        const std::string effective = effectiveKey(readsAttributeForm(), found);
        setKeyFound(found);
        setLoaded(true);
        context.setAtRunTime = isSetAtRunTime();

        std::string text;
        T value = stored_.get();
        const bool readable = readConfiguredText(readKey(effective), loadDefaultText(), text);
        if (!readable || !parseLoadedText(text, value, context)) {
            reportRefusedLoad(text, nullptr, context);
            applyLoadFallback(context);
        } else if (!applyLoadedValue(value, context)) {
            reportRefusedLoad(text, &value, context);
            applyLoadFallback(context);
        }
        setLoaded(true);
        markValueReady();
        return current_.get();
    }
    // Checks a candidate, logs its change line and recomputes the equals-default mark.
    virtual bool validate(const T& candidate) = 0;

    // The current value; loads it when it has not been loaded yet (does not register).
    // After the first load this is one atomic load plus the value. Before the client
    // configuration object exists it answers the current value without loading, so the
    // first read after the object exists loads the configured value.
    virtual T getValue()
    {
        if (!isValueReady())
            loadOnce();
        return current_.get();
    }

    // setValue(); when accepted the value also becomes the stored value and the
    // entry counts as at its default. Returns the result of setValue().
    virtual bool setStoredValue(const T& value)
    {
        if (!setValue(value))
            return false;
        stored_.set(value);
        setEqualsDefault(true);
        return true;
    }

    // Validates a value and makes it current at run time; false when rejected.
    virtual bool setValue(const T& value) = 0;

    // First use (load + registration) and then the current value: what readers call.
    T get(ConfigChangeCallback callback = nullptr)
    {
        firstUse(callback);
        return getValue();
    }

    // The stored value and the current value, without loading.
    T getStoredValue() const { return stored_.get(); }
    T getCurrentValue() const { return current_.get(); }

    // Whether the current value equals (differs from) the given one; does not load.
    bool operator==(const T& value) const { return current_.get() == value; }
    bool operator!=(const T& value) const { return !(*this == value); }

    // Raised while a guarded text set runs (no change line).
    bool isInUpdate() const { return inUpdate_.load(); }
    // Clear for secrets: change lines say "set" instead of the value.
    bool isShowValue() const { return showValue_.load(); }
    // Set once a loaded or set value was rejected; never cleared.
    bool isRejected() const { return rejected_.load(); }
    // True when the show-value mark is clear.
    bool isValueHidden() const override { return !isShowValue(); }

protected:
    ConfigValue(const ConfigValue& other)
        : ConfigEntry(other),
          stored_(other.stored_),
          current_(other.current_),
          inUpdate_(other.inUpdate_.load()),
          showValue_(other.showValue_.load()),
          rejected_(other.rejected_.load())
    {
    }

    void loadForFirstUse() override { (void)load(); }

    // What one load knows besides the value read.
    struct LoadContext {
        bool setAtRunTime = false; // set at run time before the read: the current value stays
        bool guestLoaded = false;  // the guest alternative gave the value
        bool keepsCurrent() const { return setAtRunTime || guestLoaded; }
    };

    // --- the typed steps of load() ---
    // Turns the configured text into a value; false refuses the text. The parse step of
    // each kind; it does not check bounds or allowed values (applyLoadedValue does).
    virtual bool parseLoadedText(const std::string& text, T& value, const LoadContext& context) = 0;
    // Applies a parsed value. The checked form: nothing when the load keeps the current
    // value; otherwise validate, and when accepted the value becomes current (and the
    // configured mark is set where loadMarksConfigured). False when validate refuses.
    virtual bool applyLoadedValue(const T& value, const LoadContext& context)
    {
        if (context.keepsCurrent())
            return true;
        if (!validate(value))
            return false;
        current_.set(value);
        if (loadMarksConfigured())
            setConfiguredState(true);
        return true;
    }
    // After a refused text or value: the stored value becomes current unless the load keeps
    // the current value.
    virtual void applyLoadFallback(const LoadContext& context)
    {
        if (!context.keepsCurrent())
            current_.set(stored_.get());
    }
    // The rejection warning of a load ("Illegal value '<text or value>' for config setting
    // <key>.  Using default value '<stored>'", or "Keeping value '<current>'" when the load
    // keeps the current value) and the rejected mark. `value` is the parsed value that
    // validate refused, null when the text itself was refused.
    virtual void reportRefusedLoad(const std::string& text, const T* value,
                                   const LoadContext& context)
    {
        const bool keeping = context.keepsCurrent();
        warnIllegalValue(shownValue(value != nullptr ? formatValue(*value) : text), keeping,
                         shownValue(keeping ? formatValue(current_.get()) : storedToString()));
        rejected_.store(true);
    }
    // The text a load reads when the key is absent: the stored value's text.
    virtual std::string loadDefaultText() const { return storedToString(); }
    // The load also tries the key as an attribute of its parent element.
    virtual bool readsAttributeForm() const { return false; }
    // An accepted load sets the configured mark (the number kinds).
    virtual bool loadMarksConfigured() const { return false; }
    // A value as warnings show it.
    virtual std::string formatValue(const T& value) const = 0;

    // --- guest alternative ---
    // Reads the value from the guest alternative key; true when it applies. Kinds without
    // a guest alternative answer false.
    virtual bool loadGuestAlternative(bool loadNow)
    {
        (void)loadNow;
        return false;
    }
    // A new guest shadow of this entry (flags with CONFIG_FLAG_GUEST_SHADOW), or null for
    // kinds that have none.
    virtual ConfigEntry* newGuestShadow() const { return nullptr; }

    // The value as warnings may show it: "(hidden)" for a secret.
    std::string shownValue(const std::string& text) const
    {
        return isShowValue() ? text : std::string("(hidden)");
    }

    // The getter's first load, serialised with every other first use.
    void loadOnce()
    {
        std::lock_guard<std::recursive_mutex> lock(configEntryMutex());
        if (isValueReady())
            return;
        if (!isLoaded()) {
            T value = load();
            if (configLayers() == nullptr)
                return; // loaded once the client configuration object exists
            setLoaded(true);
            current_.set(value);
        }
        markValueReady();
    }

    // Held by every load: loads run one at a time, and readers that find the value not
    // ready wait for the load in progress.
    using LoadLock = std::lock_guard<std::recursive_mutex>;

private:
    // Step 1 of the load order: in a guest session the guest alternative (true when it
    // gave the value); otherwise this entry's guest shadow, made once.
    bool loadGuestStep()
    {
        if (!takesGuestShadow())
            return false;
        if (isGuestAlternativeEnabled())
            return loadGuestAlternative(true);
        if (!hasGuestShadow())
            if (ConfigEntry* shadow = newGuestShadow())
                installGuestShadow(shadow);
        return false;
    }

protected:

    ConfigValueCell<T> stored_;
    ConfigValueCell<T> current_;
    std::atomic<bool> inUpdate_{false};
    std::atomic<bool> showValue_{true};
    std::atomic<bool> rejected_{false};
};

extern template class ConfigValue<std::string>;
extern template class ConfigValue<bool>;
extern template class ConfigValue<int>;
extern template class ConfigValue<unsigned short>;
extern template class ConfigValue<double>;
extern template class ConfigValue<long long>;

} // namespace orv
